/*
 * Converts sessions between their JSON forms and reads token expiry times. tokensDaResposta takes
 * four bounded strings from a server answer. guardado and lerGuardado write and read the stored
 * form together with its origin. instanteUtc turns a fixed-layout UTC timestamp into epoch
 * seconds, which expirando compares against the current time with a 20-second margin.
 */
#include "sessao/sessao.hpp"

#include <velunda/dias.hpp>

#include "vorta/json.hpp"

namespace velunda::sessao {

namespace {

// Gives the element only for a string of 1 to 4096 bytes; any other value gives nullptr, which
// makes tokensDaResposta reject the whole token set.
const Json* textoValido(const Json& o, const char* chave) {
  auto it = o.find(chave);
  if (it == o.end() || !it->is_string()) return nullptr;
  const auto& s = it->get_ref<const std::string&>();
  if (s.empty() || s.size() > 4096) return nullptr;
  return &*it;
}

}  // namespace

std::optional<Sessao> tokensDaResposta(const Json& corpo) {
  if (!corpo.is_object()) return std::nullopt;
  auto d = corpo.find("data");
  if (d == corpo.end() || !d->is_object()) return std::nullopt;
  auto t = d->find("tokens");
  if (t == d->end() || !t->is_object()) return std::nullopt;
  const Json* a = textoValido(*t, "accessToken");
  const Json* r = textoValido(*t, "refreshToken");
  const Json* e = textoValido(*t, "expiraEm");
  const Json* re = textoValido(*t, "refreshExpiraEm");
  if (!a || !r || !e || !re) return std::nullopt;
  return Sessao{a->get<std::string>(), r->get<std::string>(), e->get<std::string>(), re->get<std::string>()};
}

std::string guardado(const Sessao& s, const std::string& origem) {
  Json j = Json::object();
  j["access"] = s.access;
  j["refresh"] = s.refresh;
  j["expira"] = s.expira;
  j["refreshExpira"] = s.refreshExpira;
  j["origem"] = origem;
  return j.dump();  // throws on invalid UTF-8: reported as a refused write
}

std::optional<Lido> lerGuardado(const std::string& texto) {
  Json j = vorta::lerJson<Json>(texto);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  Lido l;
  // Each of the four keys must hold a string; one missing or wrongly typed key rejects the whole
  // text.
  for (auto [chave, destino] :
       {std::pair{"access", &l.sessao.access}, std::pair{"refresh", &l.sessao.refresh},
        std::pair{"expira", &l.sessao.expira}, std::pair{"refreshExpira", &l.sessao.refreshExpira}}) {
    auto it = j.find(chave);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    *destino = it->get<std::string>();
  }
  // A missing or non-string origin leaves l.origem empty instead of failing, so Armazem treats
  // such an entry as another service's session.
  if (auto o = j.find("origem"); o != j.end() && o->is_string()) l.origem = o->get<std::string>();
  return l;
}

std::optional<std::int64_t> instanteUtc(std::string_view t) {
  // Fixed positions: at least 20 characters with "Z" last; anything between the seconds and the Z,
  // such as a fraction ".123", is not read.
  if (t.size() < 20 || t.back() != 'Z') return std::nullopt;
  if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
  auto num = [&](size_t i, size_t n) -> std::optional<unsigned> {
    unsigned v = 0;
    for (size_t k = i; k < i + n; ++k) {
      if (t[k] < '0' || t[k] > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(t[k] - '0');
    }
    return v;
  };
  auto ano = num(0, 4), mes = num(5, 2), dia = num(8, 2), hora = num(11, 2), min = num(14, 2), seg = num(17, 2);
  if (!ano || !mes || !dia || !hora || !min || !seg) return std::nullopt;
  // A seconds value of 60 is accepted as a leap second.
  if (*mes < 1 || *mes > 12 || *dia < 1 || *dia > 31 || *hora > 23 || *min > 59 || *seg > 60) return std::nullopt;
  // For example, day count N at 01:02:03 gives N*86400 + 3600 + 120 + 3 = N*86400 + 3723.
  return velunda::diasDesdeEpoca(*ano, *mes, *dia) * 86400 + *hora * 3600 + *min * 60 + *seg;
}

bool expirando(std::string_view expira, std::int64_t agora) {
  auto t = instanteUtc(expira);
  if (!t) return false;
  // For an expiry at T: at agora = T-20 the token already counts as expiring, at T-21 it does not
  // yet.
  return agora + 20 >= *t;
}

}  // namespace velunda::sessao
