// The development service's own certificate authority: on first start a local
// CA (ca.pem) and a server certificate for localhost / 127.0.0.1 / ::1 signed by
// it. Development builds of the program trust ca.pem, so certificate
// verification stays on.
#pragma once
#include <string>

#include "nucleo/config.hpp"

namespace servico {

// Creates what is missing; renews the server certificate when it expires
// within 30 days or no longer matches the CA. Returns an error text, empty on success.
std::string garantir_certificados(const Config& c);

}  // namespace servico
