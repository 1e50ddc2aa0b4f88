/*
 * Declares the enums for the IBS and CBS codes and the functions that convert them to and from
 * document text. The declaration order of an enum is the index into its code table, so inserting
 * or moving an enumerator shifts the codes of those after it unless the table changes too. The
 * enums are unscoped, so their enumerators share the namespace and need distinct names.
 */
#pragma once
// Code tables of the goods-and-services taxes IBS and CBS. Written by table and
// read strictly: a code outside a table stops the reading of a document.
#include "UFisConversao.h"

#include <QString>
#include <cstdint>

namespace velk {

// The three digits keep these names apart from the two-digit ICMS ones, such as cst10, which live
// in the same namespace.
enum TCSTIBSCBS : std::uint8_t {
    cstNenhum,
    cst000,
    cst010,
    cst011,
    cst200,
    cst220,
    cst221,
    cst222,
    cst400,
    cst410,
    cst510,
    cst515,
    cst550,
    cst620,
    cst800,
    cst810,
    cst811,
    cst820,
    cst830
};

enum TcCredPres : std::uint8_t {
    cpNenhum,
    cp01,
    cp02,
    cp03,
    cp04,
    cp05,
    cp06,
    cp07,
    cp08,
    cp09,
    cp10,
    cp11,
    cp12,
    cp13
};

// Ordinal and digit agree here because the empty code takes 0: tcgMunicipios is 4 and writes "4".
enum TtpEnteGov : std::uint8_t {
    tcgNenhum,
    tcgUniao,
    tcgEstados,
    tcgDistritoFederal,
    tcgMunicipios,
    tcgConsorcioPublico,
    tcgComiteGestorIBS
};

enum TtpOperGov : std::uint8_t {
    togNenhum,
    togFornecimento,
    togRecebimentoPag,
    togFornecimentoPagRealizado,
    togRecebimentoPagFornecPosterior
};

// No empty code: an empty tpALCZFMCBS is refused.
enum TtpALCZFMCBS : std::uint8_t { tpALCZFMCBSnOpInd, tpALCZFMCBSOpInd };

// tcpNenhum is an absent code and tcpSemCredito the code "0", so the two must not be treated as
// one.
enum TTpCredPresIBSZFM : std::uint8_t {
    tcpNenhum,
    tcpSemCredito,
    tcpBensConsumoFinal,
    tcpBensCapital,
    tcpBensIntermediarios,
    tcpBensInformaticaOutros
};

QString CSTIBSCBSParaCodigo(TCSTIBSCBS valor);
bool CodigoParaCSTIBSCBS(const QString& codigo, TCSTIBSCBS& valor);
TCSTIBSCBS CodigoParaCSTIBSCBSEstrito(const QString& codigo);

QString CCredPresParaCodigo(TcCredPres valor);
bool CodigoParaCCredPres(const QString& codigo, TcCredPres& valor);
TcCredPres CodigoParaCCredPresEstrito(const QString& codigo);

QString TpEnteGovParaCodigo(TtpEnteGov valor);
bool CodigoParaTpEnteGov(const QString& codigo, TtpEnteGov& valor);
TtpEnteGov CodigoParaTpEnteGovEstrito(const QString& codigo);

QString TpOperGovParaCodigo(TtpOperGov valor);
bool CodigoParaTpOperGov(const QString& codigo, TtpOperGov& valor);
TtpOperGov CodigoParaTpOperGovEstrito(const QString& codigo);

QString TpALCZFMCBSParaCodigo(TtpALCZFMCBS valor);
bool CodigoParaTpALCZFMCBS(const QString& codigo, TtpALCZFMCBS& valor);
TtpALCZFMCBS CodigoParaTpALCZFMCBSEstrito(const QString& codigo);

QString TpCredPresIBSZFMParaCodigo(TTpCredPresIBSZFM valor);
TTpCredPresIBSZFM CodigoParaTpCredPresIBSZFMEstrito(const QString& codigo);

} // namespace velk
