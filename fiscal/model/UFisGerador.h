#pragma once
// Text-building XML generator: groups and typed fields appended one after the
// other, each value formatted by its kind and checked for presence and size;
// problems become alert lines instead of failures.
#include "UFisCampo.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

namespace velk {

enum TpcnFormatoGravacao { fgXML, fgTXT };

class TGeradorOpcoes {
public:
    bool SomenteValidar = false;           // only check and collect alerts
    bool RetirarEspacos = true;            // collapse runs of spaces in filtered text
    bool RetirarAcentos = true;            // filtered text in plain ASCII
    bool IdentarXML = false;               // one line per tag, indented
    int TamanhoIdentacao = 3;              // spaces per level
    bool SuprimirDecimais = false;         // whole decimal values without decimals
    bool TagVaziaNoFormatoResumido = true; // "<tag/>" rather than "<tag></tag>"
    QString FormatoAlerta = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    QChar DecimalChar = u'.';
    QString QuebraLinha; // what line breaks inside filtered text become

    int NivelIdentacao() const { return FNivelIdentacao; }

private:
    friend class TGerador;
    int FNivelIdentacao = 0;
};

class TGerador {
public:
    // The XML built so far: callers clear it before a new document.
    QString ArquivoFormatoXML;
    // TXT rendering, built only when LayoutArquivoTXT holds lines.
    QString ArquivoFormatoTXT;
    QStringList ListaDeAlertas;
    QStringList LayoutArquivoTXT;
    TGeradorOpcoes Opcoes;
    QString Prefixo; // put before every tag name
    // Group names left out of the alert path ("|name|other|").
    QString FIgnorarTagNivel;
    // Group names that lower the indentation level by one, same form.
    QString FIgnorarTagIdentacao;

    const QString& IDNivel() const { return FIDNivel; }

    // Opens a group, or closes it when TAG begins with "/"; TAG may carry
    // attributes after the name.
    void wGrupo(const QString& TAG, const QString& ID = {}, bool Identar = true);
    // `valor` as for TFisXmlWriter::AppendTypedField; a text that should be a
    // date and is not raises EConvertError.
    void wCampo(TFisTipoCampo Tipo, const QString& ID, const QString& TAG, int16_t min, int16_t max,
                int16_t ocorrencias, const QVariant& valor, const QString& Descricao = {},
                bool ParseTextoXML = true, const QString& Atributo = {});
    void wCampoCNPJCPF(const QString& ID1, const QString& ID2, const QString& CNPJCPF,
                       bool obrigatorio = true, bool PreencheZeros = true);
    void wCampoCNPJ(const QString& ID, const QString& CNPJ, int cPais, bool obrigatorio);
    void wCampoCPF(const QString& ID, const QString& CPF, int cPais, bool obrigatorio);
    void wAlerta(const QString& ID, const QString& TAG, const QString& Descricao,
                 const QString& Alerta);
    // Appends already-built XML unchanged.
    void wTexto(const QString& Texto);
    void gtNivel(const QString& ID);
    void gtCampo(const QString& Tag, const QString& ConteudoProcessado);
    // Writes the XML (UTF-8) or the TXT rendering (CP1252) followed by a line
    // break; a file that cannot be written raises.
    bool SalvarArquivo(const QString& CaminhoArquivo, TpcnFormatoGravacao FormatoGravacao = fgXML);

private:
    QString Espacos() const;
    QString FIDNivel;
    QString FTagNivel; // "<group>" per open group, used in alerts
};

// Text clean-up of generated fields: plain ASCII (with `acentos`), characters
// the single-byte code page lacks replaced, markup characters escaped, double
// spaces collapsed, line breaks replaced by `quebra`, trimmed.
QString FilterXmlText(bool espacos, const QString& texto, bool acentos, bool quebraLinha,
                      const QString& quebra);
// Valid CNPJ (12 digits or capital letters and two check digits, character
// values being the character code minus 48) or CPF (11 digits) by the
// published check-digit rules; numbers of one repeated character are refused.
bool IsValidCnpjText(const QString& texto);
bool IsValidCpfText(const QString& texto);
// Not empty and only the digits 0 to 9.
bool IsNumericText(const QString& texto);
// First 1-based position at or after `Offset` where `SubStr` occurs; 0 when none.
int PosFrom(const QString& SubStr, const QString& S, int Offset = 1);

} // namespace velk
