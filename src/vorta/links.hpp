// Opening an address outside the program with the desktop's default handler
// (the person's browser). Which addresses may be opened is the caller's rule.
#pragma once

#include <memory>
#include <string>

namespace velunda::vorta {

class AbridorLinks {
 public:
  virtual ~AbridorLinks() = default;
  // True once the desktop accepted the address; false when no handler could
  // be started.
  virtual bool abrir(const std::string& url) = 0;
};

// GIO's default handler for the address's scheme, falling back to xdg-open
// (started directly, never through a shell).
std::shared_ptr<AbridorLinks> abridorDoDesktop();

}  // namespace velunda::vorta
