// The application object: start-up in the stored mode, the document and the
// main window, and clean-up at exit.
#pragma once

#include <QString>
#include <memory>
#include <string>

namespace stowline {

class CMainFrame;
class CStowlineDoc;
class CUpdateCheck;

class CStowlineApp {
 public:
  CStowlineApp();
  ~CStowlineApp();
  CStowlineApp(const CStowlineApp&) = delete;
  CStowlineApp& operator=(const CStowlineApp&) = delete;

  // The stored user-interface mode; a missing value means wizard mode.
  static bool StoredWizardMode();
  static void StoreWizardMode(bool wizard);

  // Creates the document and the main window; false (with a message) when
  // the application folder cannot be had.
  bool InitInstance();
  // Shows the main window.
  void Show();

  bool IsWizardMode() const { return wizardMode_; }
  const std::string& AppFolder() const { return appFolder_; }
  CStowlineDoc* Document() const { return doc_.get(); }
  CMainFrame* Frame() const { return frame_.get(); }

 private:
  std::string appFolder_;
  bool wizardMode_ = false;
  std::unique_ptr<CStowlineDoc> doc_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CUpdateCheck> updateCheck_;
};

}  // namespace stowline
