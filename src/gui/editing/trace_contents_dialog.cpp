#include "gui/editing/trace_contents_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <initializer_list>

#include "core/app/app_core.h"
#include "core/app/process_flags.h"
#include "gui/framework/qt_text.h"

namespace {

struct ItemGroup {
    const char* title;
    std::initializer_list<int> items;  // the flags' indexes, top down
};

// The status (flag 16) came after the others and sits with the reception it follows.
const ItemGroup kGroups[] = {
    {"ｻｰﾊﾞへの送信前:", {0, 1, 2, 3, 4, 5}},
    {"ｻｰﾊﾞからの受信完了直後:", {6, 16}},
    {"ｺﾝﾃﾝﾂ展開完了直後::", {7, 8, 9, 10, 11, 12, 13}},
    {"その他:", {14, 15}},
};

constexpr const char* kItemLabels[17] = {
    "(&1)ﾀｲﾄﾙ",     "(&2)ﾀｰｹﾞｯﾄﾌﾚｰﾑ", "(&3)ﾍｯﾀﾞ",      "(&4)ﾎﾟｽﾄﾃﾞｰﾀ",
    "(&5)URL引数",  "(&6))ｸｯｷｰ",      "(&7)受信完了",  "(&8)ﾀｲﾄﾙ",
    "(&9)ｻｲｽﾞ",     "(&A)ｴﾝｺｰﾄﾞ",     "(&B)ｾｷｭﾘﾃｨ",    "(&C)ｸｯｷｰ",
    "(&D)mimeType", "(&E)更新日",     "(&F)ｸﾘｯｸｲﾍﾞﾝﾄ", "(&G)ｳｨﾝﾄﾞｳ生成ｲﾍﾞﾝﾄ",
    "(&F)ｽﾃｰﾀｽ"};

}  // namespace

TraceContentsDialog::TraceContentsDialog(QWidget* owner) : Dialog(owner) {
    setWindowTitle(QLit("ﾄﾚｰｽ内容の設定"));

    // Two columns: the request items with reception, the document items with the others.
    auto* groups = new QGridLayout;
    int index = 0;
    for (const ItemGroup& group : kGroups) {
        auto* box = new QGroupBox(QLit(group.title), this);
        auto* column = new QVBoxLayout(box);
        for (int i : group.items) {
            auto* check = WithId(new QCheckBox(QLit(kItemLabels[i]), box), kItemIds[i]);
            itemBoxes_[static_cast<size_t>(i)] = check;
            column->addWidget(check);
            if (i == kHiddenItem) check->setHidden(true);
        }
        column->addStretch();
        groups->addWidget(box, index % 2, index / 2);
        ++index;
    }
    groups->setRowStretch(0, 1);

    QVBoxLayout* buttons = AddOkCancelColumn();
    buttons->addSpacing(12);
    buttons->addWidget(
        AddButton(kIdSendDataOnly, QLit("送信ﾃﾞｰﾀのみ"), [this] { OnSendDataOnly(); }));
    buttons->addWidget(AddButton(kIdSelectAll, QLit("全選択"), [this] { OnSelectAll(); }));
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
}

void TraceContentsDialog::DoDataExchange(bool saveAndValidate) {
    for (size_t i = 0; i < items.size(); ++i) DdxCheck(saveAndValidate, itemBoxes_[i], items[i]);
}

// Both buttons overwrite the boxes without reading them first.
void TraceContentsDialog::OnSendDataOnly() {
    for (size_t i = 0; i < items.size(); ++i) items[i] = i < 6 ? 1 : 0;
    UpdateData(false);
}

void TraceContentsDialog::OnSelectAll() {
    items.fill(1);
    UpdateData(false);
}

void EditTraceDescriptions(AppCore& app, QWidget* owner) {
    TraceContentsDialog dlg(owner);
    for (;;) {
        for (size_t i = 0; i < dlg.items.size(); ++i)
            dlg.items[i] = (app.TraceDescriptions >> i) & 1u ? 1 : 0;
        if (dlg.DoModal() != kIdOk) return;
        std::uint32_t bits = 0;
        for (size_t i = 0; i < dlg.items.size(); ++i)
            if (dlg.items[i] != 0) bits |= 1u << i;
        app.TraceDescriptions = bits;
        clickTraceEnabled = (bits >> TraceContentsDialog::kHiddenItem) & 1u;
        app.ApplyClickHolding();
        // On failure WriteSettings has said why; the dialog opens with the values just entered.
        if (app.WriteSettings() == 0) return;
    }
}
