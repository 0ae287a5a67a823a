// Helpers of the desktop program's tests: a scratch application folder and
// scripted answers for every question the program asks.
#pragma once

#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "desktop/Prompts.h"

namespace stowline::test {

// Writes `bytes` to `path`, making its folders; with `mtime` the file gets
// that modification time.
inline void WriteFile(const QString& path, const QByteArray& bytes, qint64 mtime = 0) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  if (mtime != 0) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(mtime);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    QVERIFY(file.setFileTime(when, QFileDevice::FileAccessTime));
  }
}

// The file's bytes, or "<missing>".
inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// `size` bytes that do not compress, so a backup of them takes a while.
inline void WriteNoise(const QString& path, size_t size, uint32_t seed = 12345) {
  QDir().mkpath(QFileInfo(path).path());
  std::ofstream out(path.toStdString(), std::ios::binary);
  std::string block(1 << 16, '\0');
  uint32_t x = seed;
  for (size_t done = 0; done < size; done += block.size()) {
    for (char& ch : block) ch = char((x = x * 1103515245u + 12345u) >> 24);
    out.write(block.data(), std::streamsize(std::min(block.size(), size - done)));
  }
}

// A scratch home: XDG_CONFIG_HOME points into it for the test's life.
class ScratchHome {
 public:
  ScratchHome() {
    old_ = qgetenv("XDG_CONFIG_HOME");
    hadOld_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    hadOldRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
    QDir().mkpath(dir_.path() + "/config/Quenwick/Stowline");
    // Named events live here: a scheduler of the machine's user is never touched.
    QDir().mkpath(dir_.path() + "/runtime");
    QFile::setPermissions(dir_.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (dir_.path() + "/runtime").toUtf8());
  }
  ~ScratchHome() {
    if (hadOld_) qputenv("XDG_CONFIG_HOME", old_);
    else qunsetenv("XDG_CONFIG_HOME");
    if (hadOldRuntime_) qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    else qunsetenv("XDG_RUNTIME_DIR");
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  QString Path() const { return dir_.path(); }
  // The application folder, with the trailing "/".
  QString AppFolder() const { return dir_.path() + "/config/Quenwick/Stowline/"; }
  std::string AppFolderStd() const { return AppFolder().toStdString(); }

 private:
  QTemporaryDir dir_;
  QByteArray old_;
  bool hadOld_ = false;
  QByteArray oldRuntime_;
  bool hadOldRuntime_ = false;
};

// Answers the program's questions from a script and records what was asked.
// A dialog without a scripted answer is refused with Cancel and recorded, so a
// test never blocks.
class ScriptedPrompts {
 public:
  using DialogAnswer = std::function<int(QDialog&)>;

  ScriptedPrompts() {
    Prompts::SetDialogHandler([this](QDialog& dialog) { return Answer(dialog); });
    Prompts::SetFolderHandler([this](const QString& title, const QString&) {
      asked.append(title);
      if (folders.empty()) return QString();
      QString f = folders.front();
      folders.pop_front();
      return f;
    });
  }
  ~ScriptedPrompts() {
    Prompts::SetDialogHandler(nullptr);
    Prompts::SetFolderHandler(nullptr);
  }
  ScriptedPrompts(const ScriptedPrompts&) = delete;
  ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

  // The next message box is answered with `button` (a QMessageBox::StandardButton).
  void AnswerMessage(int button) {
    answers.push_back([button](QDialog&) { return button; });
  }
  // The next dialog is handed to `answer`.
  void AnswerDialog(DialogAnswer answer) { answers.push_back(std::move(answer)); }
  void AnswerFolder(const QString& folder) { folders.push_back(folder); }
  // Every dialog with this window title is answered by `answer`, before the
  // queue is consulted.
  void AnswerTitled(const QString& title, DialogAnswer answer) { byTitle[title] = std::move(answer); }

  // Texts of the message boxes shown (and titles of other dialogs), in order.
  QStringList asked;
  std::deque<DialogAnswer> answers;
  std::deque<QString> folders;
  std::map<QString, DialogAnswer> byTitle;

 private:
  int Answer(QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) asked.append(box->text());
    else asked.append(dialog.windowTitle());
    if (auto titled = byTitle.find(dialog.windowTitle()); titled != byTitle.end()) return titled->second(dialog);
    if (answers.empty()) {
      // Unscripted: an information box is simply acknowledged, a question refused.
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      if (box != nullptr && (box->standardButtons() & QMessageBox::Ok)) return QMessageBox::Ok;
      return QDialog::Rejected;
    }
    DialogAnswer answer = std::move(answers.front());
    answers.pop_front();
    return answer(dialog);
  }
};

}  // namespace stowline::test

#include <vector>

#include "desktop/FrameLink.h"

namespace stowline::test {

// Stands in for the main window in page tests: records what pages ask of it.
class RecordingFrame : public FrameLink {
 public:
  void SendCommand(int command) override { commands.push_back(command); }
  void SendMessage(int message) override { messages.push_back(message); }
  bool IsRunning() const override { return running; }
  bool running = false;
  std::vector<int> commands;
  std::vector<int> messages;
};

}  // namespace stowline::test
