/*
 * Holds the one shared context, created when AppContext first runs.
 */
#include "mainwindow/shell_context.h"

namespace lumo {

ShellContext& AppContext() {
  static ShellContext context;
  return context;
}

}  // namespace lumo
