#pragma once
// The 44-character access key of NF-e/NFC-e: building, check digit, numeric
// code, validation and decomposition; state and document-number checks.
#include <QDateTime>
#include <QString>

namespace velk {

// The key for these fields; `cNF` 0 or -1 draws a random code, below -1 writes
// zeros. `site` -1 gives an 8-digit cNF, otherwise the site digit and 7 digits.
QString MontarChaveAcesso(int cUF, const QString& CNPJCPF, int serie, const QDateTime& dEmi,
                          int nNF, int tpEmis, int cNF, int modelo, int site = -1);

// Check digit of a 43-character key body (a prefix such as "NFe" is skipped);
// false and digito 0 when the body is not 43 characters long.
bool CalcularDigitoChave(const QString& chave, int& digito);

// A random numeric code of `tamanho` digits (1 to 9) allowed for this nNF.
int GerarCodigoNumerico(int nNF, int tamanho = 8);

// The code is neither nNF nor one of the codes forbidden for that width.
bool CodigoNumericoPermitido(int cNF, int nNF, int tamanho = 8);

bool ValidarChaveAcesso(const QString& chave);
bool ValidarCodigoUF(int cUF);
bool ValidarAnoMes(const QString& AAMM);
bool TextoNumerico(const QString& texto);

bool ValidarCNPJ(const QString& CNPJ);
bool ValidarCPF(const QString& CPF);
bool ValidarCNPJouCPF(const QString& documento);

// Decomposition; each one first takes SomenteChave of its input.
QString ExtrairModeloChave(const QString& chave);
int ExtrairUFChave(const QString& chave);
int ExtrairSerieChave(const QString& chave);
int ExtrairTipoEmissaoChave(const QString& chave);
// Raises EConvertError when the model positions are not a number.
int ExtrairCodigoNumericoChave(const QString& chave);
int ExtrairDigitoChave(const QString& chave);
QString ExtrairCNPJCPFChave(const QString& chave);

// The text from its first two consecutive digits on ("NFe3519..." -> "3519...").
QString SomenteChave(const QString& texto);

// Groups of four characters separated by spaces.
QString FormatarChaveAcesso(const QString& chave);

// "1234" -> "000.001.234".
QString FormatarNumeroDocumento(const QString& numero);
QString FormatarNumeroDocumento(qint64 numero);

// Base64 of the SHA-1 digest of CSRT followed by the key.
QString CalcularHashCSRT(const QString& CSRT, const QString& chave);

} // namespace velk
