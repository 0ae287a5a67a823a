#include "desktop/CStowlineView.h"

#include <QVBoxLayout>

#include "desktop/CBackupView.h"
#include "desktop/CFilterView.h"
#include "desktop/COutputView.h"
#include "desktop/CQdOptionsTab.h"
#include "desktop/CRestoreView.h"
#include "desktop/CStowlineDoc.h"

namespace stowline {

CStowlineView::CStowlineView(CStowlineDoc* document, QWidget* parent)
    : CSLFormView(document, 108, parent), tabs_(new CQdOptionsTab(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->addWidget(tabs_);
}

void CStowlineView::CreatePages() {
  CStowlineDoc* doc = GetDocument();
  options_ = new COutputView(doc);
  filters_ = new CFilterView(doc);
  manager_ = new CBackupView(doc);
  restore_ = new CRestoreView(doc);
  tabs_->AddPage(options_, QStringLiteral("Backup options"), kOptions);
  tabs_->AddPage(filters_, QStringLiteral("Filter options"), kFilters);
  tabs_->AddPage(manager_, QStringLiteral("Backup manager"), kManager);
  tabs_->AddPage(restore_, QStringLiteral("Restore"), kRestore);
  for (CSLFormView* page : std::vector<CSLFormView*>{options_, filters_, manager_, restore_})
    doc->AddView(page);
}

void CStowlineView::ShowPage(Page page) { tabs_->setCurrentIndex(page); }

void CStowlineView::OnUpdate(ViewHint hint, const HintArgument& argument) {
  CSLFormView::OnUpdate(hint, argument);
  if (hint == HintAskName || hint == HintShowManager) ShowPage(kManager);
}

}  // namespace stowline
