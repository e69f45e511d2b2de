// Engines and services that are not part of the library yet. Each ends the
// process with a clear internal error if a statement ever reaches it; they
// are replaced one by one as the formatted, input and file layers arrive.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "input/input_engines.h"
#include "output/output_engines.h"
#include "units/connection.h"

namespace rt {

namespace {
[[noreturn]] void not_available(const char* what) {
  const char* prefix = "\r\ninternal error: not available in this build: ";
  (void)!::write(2, prefix, std::strlen(prefix));
  (void)!::write(2, what, std::strlen(what));
  (void)!::write(2, "\r\n", 2);
  std::abort();
}
}  // namespace

void formatted_output_engine(bool) { not_available("formatted output"); }
void formatted_read(bool) { not_available("formatted input"); }
void connect_implicitly(int32_t, bool) { not_available("implicit connection"); }
void position_direct_record(UnitEntry&, int32_t, bool) { not_available("direct access"); }

}  // namespace rt
