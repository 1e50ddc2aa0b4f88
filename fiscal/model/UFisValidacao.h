#pragma once
// Checks of the coded fields of fiscal documents, the municipality lookups and
// the small text routines used around the XML.
#include <QDateTime>
#include <QString>

namespace velk {

class TFisIBGE;

bool ValidarNumeroRE(const QString& numero);
bool ValidarNumeroDrawback(const QString& numero);
bool ValidarNumeroRECOPI(const QString& numero);
bool ValidarCodigoNVE(const QString& codigo);
bool ValidarSUFRAMA(const QString& inscricao);
// 1: in the country table; 0: its check digit is right; -1: it is wrong.
int ValidarCodigoPais(int codigo);
bool ValidarCodigoMunicipio(int codigo);
bool ValidarSiglaUF(const QString& UF);
bool ValidarItemListaServico(int codigo);
bool ValidarModeloRefNF(int modelo, double versao);

// State registration by the rule of that state; "ISENTO" is accepted.
bool ValidarIE(const QString& IE, const QString& UF);
// GTIN-8, -12, -13 or -14 with its check digit.
bool ValidarGTIN(const QString& GTIN);
// The GTIN starts with a prefix that GS1 allots to its member organisations.
bool ValidarPrefixoGTIN(const QString& GTIN);

// The shared municipality table, its cache file in `pasta` (the program folder
// when empty).
TFisIBGE& ObterTabelaMunicipios(const QString& pasta = {});
// State abbreviation and name of the municipality (empty when not found). With
// `gerarExcecao`, a failure of the table is raised as EFisDFeException.
void ObterMunicipioPorCodigo(int codigo, QString& UF, QString& municipio, const QString& pasta = {},
                             bool gerarExcecao = false);
// Code of the municipality of that name (accents and case ignored) in the
// state; 0 when there is none.
int ObterCodigoMunicipio(const QString& municipio, const QString& UF, const QString& pasta = {});

// Address number, trimmed; with `ajustar`, one or two digits are filled to three.
QString FormatarNro(bool ajustar, const QString& nro);
// The element `elemento` of the XML text with `ns` as its namespace, behind the
// text's XML declaration; empty when the element is not found.
QString InserirNamespace(const QString& xml, const QString& elemento, const QString& ns);

// Time-zone setting of the fiscal component.
enum TTimeZoneModoDeteccao { tzSistema, tzPCN, tzManual };
struct TTimeZoneConf {
    TTimeZoneModoDeteccao ModoDeteccao = tzSistema;
    QString TimeZoneStr; // "-03:00", or "Z" for UTC (tzManual)
};
// Official offset of a state ("-03:00"); empty for an unknown abbreviation.
QString TimeZoneDaUF(const QString& UF);
// The current date-time in the zone the setting gives (the state `UF` for tzPCN).
QDateTime DataHoraNoFusoConfigurado(const TTimeZoneConf& conf, const QString& UF);

} // namespace velk
