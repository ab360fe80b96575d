// The program's one URL parser: libcurl's URL API (the HTTP client's own), with
// host names in one form everywhere: lower-case ASCII, an international name
// turned into its IDNA ASCII form, an IPv6 literal in brackets.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velunda::vorta {

class Url {
 public:
  // An absolute URL of a scheme libcurl speaks (http, https, ...); nullopt
  // when it does not parse or its host has no ASCII form.
  static std::optional<Url> analisar(std::string_view texto);
  // `referencia` (absolute, or relative to this URL) resolved against it.
  std::optional<Url> resolver(std::string_view referencia) const;

  Url(const Url& outra);
  Url& operator=(const Url& outra);
  Url(Url&&) noexcept;
  Url& operator=(Url&&) noexcept;
  ~Url();

  const std::string& esquema() const { return esquema_; }  // lower case
  const std::string& host() const { return host_; }        // empty when none
  // The port as written, if any, and the port in effect (the scheme's default otherwise).
  std::optional<int> porta() const;
  int portaEfetiva() const;
  bool temUsuario() const;  // a user name or a password, even empty
  std::optional<std::string> consulta() const;
  std::optional<std::string> fragmento() const;
  std::string caminho() const;
  // Written out with the host in its normal form; the scheme's default port dropped.
  std::string texto() const;

 private:
  struct Liberar {
    void operator()(void* u) const;
  };
  explicit Url(void* u);
  bool normalizar();
  std::optional<std::string> parte(int qual, unsigned flags = 0) const;

  std::unique_ptr<void, Liberar> u_;
  std::string esquema_, host_;
};

}  // namespace velunda::vorta
