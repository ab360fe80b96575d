// Business calendar: which minutes count towards a deadline.
//
// Instants are UTC seconds since the epoch. The workspace lives in a fixed
// offset zone (America/Bahia has had no daylight saving since 2012), so local
// dates come from a plain offset, with no time zone database involved.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/json.hpp"

namespace servico::dominio {

using Instante = std::int64_t;  // UTC seconds

// Days since 1970-01-01 for a civil date, and back.
std::int64_t diasDeData(int ano, int mes, int dia);
void dataDeDias(std::int64_t dias, int& ano, int& mes, int& dia);
// ISO weekday (1 = Monday ... 7 = Sunday) of a day count.
int diaDaSemana(std::int64_t dias);
// "YYYY-MM-DD" of a day count.
std::string textoData(std::int64_t dias);
// Parses "YYYY-MM-DD"; nullopt when malformed.
std::optional<std::int64_t> lerData(const std::string& texto);
// Parses "HH:MM" from 00:00 to 23:59 into minutes of the day.
std::optional<int> lerHora(const std::string& texto);
std::string textoHora(int minutosDoDia);

// Holidays of the given regions in one year, as day counts.
// Regions: BR, BR-BA, BR-BA-SSA, BR-FACULTATIVOS; unknown codes give nothing.
std::set<std::int64_t> feriadosDoAno(int ano, const std::vector<std::string>& regioes);

struct Intervalo {
  Instante de = 0;
  Instante ate = 0;
};

struct Calendario {
  std::vector<int> diasSemana{1, 2, 3, 4, 5};
  std::string inicio = "08:00";
  std::string fim = "18:00";
  std::vector<std::string> feriadosRegioes{"BR", "BR-BA", "BR-BA-SSA"};
  std::set<std::int64_t> feriadosExtras;  // listed dates that never count
  int deslocamentoMin = -180;             // local time = UTC + this

  static Calendario padrao() { return {}; }
  // Reads the stored form (`diasSemana`, `inicio`, `fim`, `feriadosRegioes`,
  // and `feriados`, a list of "YYYY-MM-DD"; `dias` is read as `diasSemana`);
  // missing or invalid fields keep the default.
  static Calendario deJson(const json& j);
  servico::json json() const;
  // `24x7`, `comercial`, `estendido` or empty.
  std::string modo() const;

  bool ehDiaUtil(std::int64_t dias) const;
  // Business window of a day in local minutes [abre, fecha); "23:59" as the
  // end means the whole day.
  std::pair<int, int> janela() const;

  // Business minutes inside [de, ate) (0 when ate <= de), seconds truncated
  // at the end so partial minutes do not count.
  std::int64_t minutosUteis(Instante de, Instante ate) const;
  // Same, minus the business minutes inside any of the pauses.
  std::int64_t minutosUteis(Instante de, Instante ate, const std::vector<Intervalo>& pausas) const;
  // The instant when `minutos` business minutes have passed from `de`.
  Instante somarMinutosUteis(Instante de, std::int64_t minutos) const;
  // Whole business days between two instants (business minutes / day length).
  double diasUteis(Instante de, Instante ate) const;

 private:
  mutable int anoCache_ = 0;
  mutable std::set<std::int64_t> feriadosCache_;
  bool ehFeriado(std::int64_t dias) const;
};

}  // namespace servico::dominio
