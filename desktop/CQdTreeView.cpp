/*
 * Hosts the source tree under a "with subdirectories" check box and ties the tree to the document.
 * Mark changes made by the user set the document's modified flag, while the check box only steers
 * how later clicks mark folders. OnUpdate dispatches the document's hints: it refuses an empty
 * selection when data is collected, appends the selection to a saved profile, loads or resets the
 * tree's marks, shows the page only at the wizard's source step, and offers the last name of the
 * shortest selected path as a suggested name.
 */
#include "desktop/CQdTreeView.h"

#include <QVBoxLayout>

#include "desktop/CQdButton.h"
#include "desktop/CQdDirsTree.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/ControlId.h"
#include "desktop/Prompts.h"
#include "desktop/WizardTasks.h"
#include "platform/ProfileFile.h"
#include "platform/Utf.h"

namespace stowline {

CQdTreeView::CQdTreeView(CStowlineDoc* document, QWidget* parent)
    : CSLFormView(document, kDialogId, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  withSubfolders_ =
      new CQdButton(tr("Select &with subdirectories"), kWithSubfoldersId, this);
  tree_ = new CQdDirsTree(this);
  SetControlId(tree_, kTreeId);
  tree_->setAccessibleName(tr("Folders to back up"));
  layout->addWidget(withSubfolders_);
  // The stretch factor 1 gives the tree all extra height.
  layout->addWidget(tree_, 1);
  setTabOrder(withSubfolders_, tree_);

  // The check box is a preference for the next clicks: it does not mark the
  // document modified, so it is not watched like the other value controls.
  connect(withSubfolders_, &QCheckBox::toggled, tree_, &CQdDirsTree::SetWithSubfolders);
  // Only user clicks raise marksChanged, so loading a selection does not mark the document
  // modified.
  connect(tree_, &CQdDirsTree::marksChanged, this,
          [this] { GetDocument()->SetModifiedFlag(true); });
}

void CQdTreeView::SetDefaults() { withSubfolders_->setChecked(true); }

void CQdTreeView::OnInitialUpdate() {
  SetDefaults();
  // The first update builds the tree. Later ones keep the folders already listed and only drop the
  // marks.
  if (tree_->topLevelItemCount() == 0)
    tree_->Reset();
  else
    tree_->ClearMarks();
  MarkLoaded();
}

void CQdTreeView::OnUpdate(ViewHint hint, const HintArgument& argument) {
  CSLFormView::OnUpdate(hint, argument);
  switch (hint) {
    case HintSettingsLoaded:
      // Brings the tree in line with the check box once settings are applied, whether or not
      // toggled fired for the loaded state.
      tree_->SetWithSubfolders(withSubfolders_->isChecked());
      break;
    case HintCollect:
      // In wizard mode the empty-selection check runs only at the source step, so other steps can
      // be collected without folders.
      if (!IsWizardMode() || GetDocument()->wizardStep == StepSource) CheckSelection();
      break;
    case HintWriteSelection:
      WriteSelection(argument.text);
      break;
    case HintReadSelection:
      tree_->LoadSelection(argument.selection);
      break;
    case HintResetSelection:
      tree_->Reset();
      break;
    case HintWizardStep:
      setVisible(GetDocument()->wizardStep == StepSource);
      break;
    case HintWizardNext:
      if (GetDocument()->wizardTask == TaskCreate && GetDocument()->wizardStep == StepSource)
        SuggestName();
      break;
    default:
      break;
  }
}

void CQdTreeView::CheckSelection() {
  if (!tree_->GetSelection().empty()) return;
  Prompts::Error(this, tr("Please select at least one directory."));
  // Clearing saveAllowed tells the document not to save after the error.
  GetDocument()->saveAllowed = false;
}

void CQdTreeView::WriteSelection(const QString& path) {
  const auto& selection = tree_->GetSelection();
  // An empty selection leaves the profile untouched.
  if (selection.empty()) return;
  // Paths are case-sensitive keys: appended, never matched against each other.
  ProfileFile::Update(
      path.toStdString(),
      [&](ProfileDocument& doc) {
        for (const auto& [folder, value] : selection)
          doc.Append(u"Selection", Utf8ToUtf16(folder), Utf8ToUtf16(value));
      },
      /*create=*/false);
}

// Picks the shortest selected path and offers its last component as a name. For example, from
// {"/data", "/data/music"} it takes "/data" and suggests "data".
void CQdTreeView::SuggestName() {
  const auto& selection = tree_->GetSelection();
  const std::string* shortest = nullptr;
  for (const auto& entry : selection)
    if (shortest == nullptr || entry.first.size() < shortest->size()) shortest = &entry.first;
  if (shortest == nullptr) return;
  // For the root "/", rfind gives 0, so the substring from 1 is empty.
  const std::string name = shortest->substr(shortest->rfind('/') + 1);
  // The root has no name to offer.
  if (name.empty()) return;
  GetDocument()->UpdateAllViews(HintSuggestName,
                                HintArgument::Text(QString::fromStdU16String(Utf8ToUtf16(name))));
}

}  // namespace stowline
