// The repeated navigation of an edited request: the plumbing of command and timer 32776.
#include "framework/edit_view.h"
#include "res/resource_ids.h"
#include "trace/mirelo_doc.h"

void CMireloDoc::StartRepeatNavigationTimer() {
    if (EditView* view = FirstView()) view->SetTimer(kTimerRepeatNavigation, 1000);
}

void CMireloDoc::OnRepeatNavigation() {}

void CMireloDoc::ReleaseNavigationArguments() {}
