// Checks of a bar's layout as the user sees it, for bars that must fit narrow windows.

#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <set>
#include <vector>

// Every shown direct child of bar lies inside it at its full size (a widget in stretching only
// at least its minimum width), and none is drawn over another. Returns the shown children, so
// that the caller can check which they are.
inline std::vector<QWidget*> ExpectUncutAndApart(const QWidget& bar,
                                                 const std::set<const QWidget*>& stretching = {}) {
    std::vector<QWidget*> shown;
    for (QWidget* w : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible()) shown.push_back(w);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const QWidget* w = shown[i];
        const char* name = w->metaObject()->className();
        EXPECT_TRUE(bar.rect().contains(w->geometry())) << name;
        if (!stretching.count(w)) {
            EXPECT_GE(w->width(), std::min(w->sizeHint().width(), w->maximumWidth())) << name;
            EXPECT_GE(w->height(), w->sizeHint().height()) << name;
        } else {
            EXPECT_GE(w->width(), w->minimumWidth()) << name;
        }
        for (size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(w->geometry().intersects(shown[j]->geometry()))
                << name << " and " << shown[j]->metaObject()->className();
        }
    }
    return shown;
}
