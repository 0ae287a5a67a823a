// The page that hosts the source tree: the "with subdirectories" check box
// and the tree. It writes the tree's marks into section "Selection" of a
// saved configuration and marks the tree from a loaded one.
#pragma once

#include "desktop/CSLFormView.h"

namespace stowline {

class CQdButton;
class CQdDirsTree;

class CQdTreeView : public CSLFormView {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 104;
  static constexpr int kWithSubfoldersId = 1083;
  static constexpr int kTreeId = 1049;

  explicit CQdTreeView(CStowlineDoc* document, QWidget* parent = nullptr);

  CQdDirsTree* Tree() const { return tree_; }

  void OnInitialUpdate() override;
  void SetDefaults() override;
  void OnUpdate(ViewHint hint, const HintArgument& argument) override;

 private:
  void CheckSelection();
  void WriteSelection(const QString& path);
  void SuggestName();

  CQdButton* withSubfolders_;
  CQdDirsTree* tree_;
};

}  // namespace stowline
