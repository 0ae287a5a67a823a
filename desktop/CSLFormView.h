// The base of every page: a form whose value controls carry their numbers.
//
// A page's life: OnInitialUpdate puts every control to its default
// (SetDefaults) and ends with MarkLoaded; after that, every change the user
// makes marks the document modified and refreshes the dependent controls.
#pragma once

#include <QString>
#include <QWidget>

#include "desktop/ViewHint.h"
#include "platform/ProfileDocument.h"

namespace stowline {

class CStowlineDoc;

class CSLFormView : public QWidget {
  Q_OBJECT
 public:
  CSLFormView(CStowlineDoc* document, int dialogId, QWidget* parent = nullptr);

  CStowlineDoc* GetDocument() const { return document_; }
  int DialogId() const { return dialogId_; }
  bool IsInitialised() const { return initialised_; }

  // Runs when the frame is created and again for every new or loaded document.
  virtual void OnInitialUpdate();
  // Puts every control of the page to its default value.
  virtual void SetDefaults() {}
  // Enables, shows or hides controls that depend on other controls' values.
  virtual void UpdateControlStates() {}
  // A notification broadcast by the document; unknown codes are ignored.
  virtual void OnUpdate(ViewHint hint, const HintArgument& argument);

  // Controls whose stored value is not their class's (the restore list):
  // the page reads and sets them. False when `id` is not such a control.
  virtual bool CustomValue(int id, QString& value) const;
  virtual bool SetCustomValue(int id, const QString& value);
  // Sections of the configuration file beside "Settings" that the page keeps
  // (the keep rules): read when a configuration is loaded, written after
  // its selection when it is saved.
  virtual void LoadSections(const ProfileDocument& file) { (void)file; }
  virtual void SaveSections(ProfileDocument& file) const { (void)file; }

 protected:
  void MarkLoaded();
  // The common change rule: once initialised, a change marks the document
  // modified and refreshes the dependent controls.
  void OnControlChanged();
  // Connects the change signals of every value control of the page (buttons,
  // edits, combo boxes, date pickers, sliders) to OnControlChanged.
  void WatchValueControls();
  bool IsWizardMode() const;

 private:
  CStowlineDoc* document_;
  int dialogId_;
  bool initialised_ = false;
};

}  // namespace stowline
