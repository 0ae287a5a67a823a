// What the document and its pages may ask of the main window. The frame
// implements it; page tests give a stand-in.
#pragma once

namespace stowline {

class FrameLink {
 public:
  virtual ~FrameLink() = default;
  // Runs a command of the main window (Commands.h) as the menu would.
  virtual void SendCommand(int command) = 0;
  // Delivers a message (WM_SERVICE_RESTART, WM_LIST_ARCHIVES) at once.
  virtual void SendMessage(int message) = 0;
  // True while a backup or restore runs.
  virtual bool IsRunning() const = 0;
};

}  // namespace stowline
