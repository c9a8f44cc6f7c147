// CWinApp: the application object's start-up and shutdown hooks. Run calls InitInstance and
// then, whatever it answered, ExitInstance, whose result is the process's exit status.
#pragma once

namespace lumo {

class CWinApp {
 public:
  virtual ~CWinApp() = default;

  int Run() {
    InitInstance();
    return ExitInstance();
  }

 protected:
  // False ends the process at once (ExitInstance still runs).
  virtual bool InitInstance() { return true; }
  virtual int ExitInstance() { return 0; }
};

}  // namespace lumo
