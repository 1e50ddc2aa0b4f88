#pragma once
// Settings every printed or exported fiscal report shares: printer, copies,
// preview, the PDF folder and name, logo, credit texts, margins and the
// number formats of quantities, unit values and rates.
#include <QObject>
#include <QString>
#include <cstdint>

namespace velk {

enum TDetFormato : std::uint8_t { tdetInteger, tdetMascara };

// Decimal places of printed quantities and values. A number of places set
// out of range is limited; masks are used with tdetMascara.
class TCasasDecimais {
public:
    TDetFormato Formato() const { return FFormato; }
    void SetFormato(TDetFormato valor) { FFormato = valor; }
    int qCom() const { return FqCom; }
    void SetqCom(int valor); // 0..4
    int vUnCom() const { return FvUnCom; }
    void SetvUnCom(int valor); // 0..10
    int Aliquota() const { return FAliquota; }
    void SetAliquota(int valor); // 0..4
    const QString& MaskqCom() const { return FMaskqCom; }
    void SetMaskqCom(const QString& valor) { FMaskqCom = valor; }
    const QString& MaskvUnCom() const { return FMaskvUnCom; }
    void SetMaskvUnCom(const QString& valor) { FMaskvUnCom = valor; }
    const QString& MaskAliquota() const { return FMaskAliquota; }
    void SetMaskAliquota(const QString& valor) { FMaskAliquota = valor; }

private:
    TDetFormato FFormato = tdetInteger;
    int FqCom = 2;
    int FvUnCom = 2;
    int FAliquota = 2;
    QString FMaskqCom = QStringLiteral(",0.00");
    QString FMaskvUnCom = QStringLiteral(",0.00");
    QString FMaskAliquota = QStringLiteral(",0.00");
};

// Box of an expanded logo (the receipt report does not read it).
struct TExpandeLogoMarcaConfig {
    int Altura = 0;
    int Esquerda = 0;
    int Topo = 0;
    int Largura = 0;
    bool Dimensionar = false;
    bool Esticar = true;
};

// A number formatted by a display mask: "," asks for thousands groups, each
// "0" after "." is a decimal always written and each "#" one written only when
// not zero. "," is the decimal and "." the thousands separator, whatever the
// locale.
QString FormatarPorMascara(double valor, const QString& mascara);
// The document number in CPF form (11 digits) or CNPJ form (14 digits); any
// other length is left as it was.
QString FormatarCNPJouCPF(const QString& documento);
// Keeps ASCII letters and digits only: for file names built from outside text.
QString SomenteLetrasEDigitos(const QString& texto);

class TFisDFeReport : public QObject {
public:
    explicit TFisDFeReport(QObject* AOwner = nullptr);
    ~TFisDFeReport() override;

    // The class name the messages of the print operations give.
    virtual QString NomeClasse() const { return QStringLiteral("TFisDFeReport"); }

    // Empty means the default printer.
    const QString& Impressora() const { return FImpressora; }
    void SetImpressora(const QString& valor) { FImpressora = valor; }
    // PDF file name; a folder in it goes to PathPDF, a name without extension
    // gets ".pdf". An empty value changes nothing.
    const QString& NomeDocumento() const { return FNomeDocumento; }
    void SetNomeDocumento(const QString& valor);
    int NumCopias() const { return FNumCopias; }
    void SetNumCopias(int valor); // negatives are ignored
    bool MostraPreview() const { return FMostraPreview; }
    void SetMostraPreview(bool valor) { FMostraPreview = valor; }
    bool MostraSetup() const { return FMostraSetup; }
    void SetMostraSetup(bool valor) { FMostraSetup = valor; }
    bool MostraStatus() const { return FMostraStatus; }
    void SetMostraStatus(bool valor) { FMostraStatus = valor; }
    // The PDF folder, ending in "/": the stored folder mapped to this machine,
    // or the program folder + "pdf/" when none is stored; with
    // UsaSeparadorPathPDF, extended by AplicarSubpastaPDF.
    QString PathPDF();
    // A value naming a file (with extension) splits: the folder stays here,
    // the name goes to NomeDocumento. An empty value changes nothing.
    void SetPathPDF(const QString& valor);
    const QString& ArquivoPDF() const { return FArquivoPDF; }
    bool UsaSeparadorPathPDF() const { return FUsaSeparadorPathPDF; }
    void SetUsaSeparadorPathPDF(bool valor) { FUsaSeparadorPathPDF = valor; }
    // A file path, or the picture data itself.
    const QString& Logo() const { return FLogo; }
    void SetLogo(const QString& valor) { FLogo = valor; }
    const QString& Sistema() const { return FSistema; }
    void SetSistema(const QString& valor) { FSistema = valor; }
    const QString& Usuario() const { return FUsuario; }
    void SetUsuario(const QString& valor) { FUsuario = valor; }
    const QString& Site() const { return FSite; }
    void SetSite(const QString& valor) { FSite = valor; }
    const QString& Email() const { return FEmail; }
    void SetEmail(const QString& valor) { FEmail = valor; }
    // Millimetres.
    double MargemInferior() const { return FMargemInferior; }
    void SetMargemInferior(double valor) { FMargemInferior = valor; }
    double MargemSuperior() const { return FMargemSuperior; }
    void SetMargemSuperior(double valor) { FMargemSuperior = valor; }
    double MargemEsquerda() const { return FMargemEsquerda; }
    void SetMargemEsquerda(double valor) { FMargemEsquerda = valor; }
    double MargemDireita() const { return FMargemDireita; }
    void SetMargemDireita(double valor) { FMargemDireita = valor; }
    bool ExpandeLogoMarca() const { return FExpandeLogoMarca; }
    void SetExpandeLogoMarca(bool valor) { FExpandeLogoMarca = valor; }
    TExpandeLogoMarcaConfig& ExpandeLogoMarcaConfig() { return FExpandeLogoMarcaConfig; }
    const TExpandeLogoMarcaConfig& ExpandeLogoMarcaConfig() const {
        return FExpandeLogoMarcaConfig;
    }
    TCasasDecimais& CasasDecimais() { return FCasasDecimais; }
    const TCasasDecimais& CasasDecimais() const { return FCasasDecimais; }
    bool AlterarEscalaPadrao() const { return FAlterarEscalaPadrao; }
    void SetAlterarEscalaPadrao(bool valor) { FAlterarEscalaPadrao = valor; }
    int NovaEscala() const { return FNovaEscala; }
    void SetNovaEscala(int valor) { FNovaEscala = valor; }

    // The one note a print is limited to (counted from 1; 0 or less: all), and
    // the one event of the event list.
    int IndexImpressaoIndividual() const { return FIndexImpressaoIndividual; }
    void SetIndexImpressaoIndividual(int valor) { FIndexImpressaoIndividual = valor; }
    int IndexImpressaoEventosIndividual() const { return FIndexImpressaoEventosIndividual; }
    void SetIndexImpressaoEventosIndividual(int valor) { FIndexImpressaoEventosIndividual = valor; }

    // The PDF sub-folder hook: the folder unchanged here.
    virtual QString AplicarSubpastaPDF(const QString& APath);
    // "," decimals and "." thousands. A whole value without AForcarDecimais is
    // the plain number.
    virtual QString FormatarQuantidade(double dValor, bool AForcarDecimais = true) const;
    // A document's quantity (qCom, at most four decimals) with the places set
    // above and, beyond them, the ones the quantity has, trailing zeros left
    // out as a mask's "#" does: a weighed item prints 0,347 where two places
    // would print 0,35 and its line would not add up on paper.
    QString FormatarQuantidadeDocumento(double dValor) const;
    virtual QString FormatarValorUnitario(double dValor) const;
    virtual QString FormatarAliquota(double dValor) const;

protected:
    void SetArquivoPDF(const QString& valor) { FArquivoPDF = valor; }

    int FIndexImpressaoIndividual = 0;
    int FIndexImpressaoEventosIndividual = 0;

private:
    QString FImpressora;
    QString FNomeDocumento;
    int FNumCopias = 1;
    bool FMostraPreview = true;
    bool FMostraSetup = false;
    bool FMostraStatus = true;
    QString FPathPDF;
    QString FArquivoPDF;
    bool FUsaSeparadorPathPDF = false;
    QString FLogo;
    QString FSistema = QStringLiteral("Emitido por VELK NFCe");
    QString FUsuario, FSite, FEmail;
    double FMargemInferior = 8;
    double FMargemSuperior = 8;
    double FMargemEsquerda = 6;
    double FMargemDireita = 5.1;
    bool FExpandeLogoMarca = false;
    TExpandeLogoMarcaConfig FExpandeLogoMarcaConfig;
    TCasasDecimais FCasasDecimais;
    bool FAlterarEscalaPadrao = false;
    int FNovaEscala = 96;
};

} // namespace velk
