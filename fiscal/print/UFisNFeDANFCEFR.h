#pragma once
// The NFC-e receipt (DANFE NFC-e) printed from report templates: to a printer
// through CUPS, in a preview, or to PDF; with the matching reports of a
// fiscal event and of a number voiding.
#include "UFisDFeException.h"
#include "UFisNFeDANFCEClass.h"
#include "UFisNFeFRClass.h"

#include <QSet>
#include <memory>

class QIODevice;
class QPrinter;

namespace velk {

// Template and printing failures of the receipt report.
class EFisNFeDANFEFR : public EFisNFeException {
public:
    using EFisNFeException::EFisNFeException;
};

enum TfrxPrintMode : std::uint8_t { pmDefault, pmSplit, pmJoin, pmScale };
enum TfrxZoomMode : std::uint8_t { zmDefault, zmWholePage, zmPageWidth, zmManyPages };
enum TBorderIcon : std::uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = QSet<TBorderIcon>;

class TFisNFeDANFCEFR : public TFisNFeDANFCEClass {
public:
    explicit TFisNFeDANFCEFR(QObject* AOwner = nullptr);
    ~TFisNFeDANFCEFR() override;

    QString NomeClasse() const override { return QStringLiteral("TFisNFeDANFCEFR"); }

    // A path ending in ".fr3" (any case), or the template text itself.
    const QString& FastFile() const { return FDados->FastFile; }
    void SetFastFile(const QString& v) { FDados->FastFile = v; }
    const QString& FastFileEvento() const { return FDados->FastFileEvento; }
    void SetFastFileEvento(const QString& v) { FDados->FastFileEvento = v; }
    const QString& FastFileInutilizacao() const { return FDados->FastFileInutilizacao; }
    void SetFastFileInutilizacao(const QString& v) { FDados->FastFileInutilizacao = v; }

    // Kept for the settings; our engine prints each page at its own size.
    TfrxPrintMode PrintMode = pmDefault;
    int PrintOnSheet = 0;
    TBorderIcons BorderIcon{biSystemMenu, biMinimize, biMaximize};
    bool ExibeCaptionButton = false;
    TfrxZoomMode ZoomModePadrao = zmDefault;
    bool IncorporarBackgroundPdf = true;
    bool IncorporarFontesPdf = true;
    bool OtimizaImpressaoPdf = true;
    bool ThreadSafe = false;

    TFisNFeFRClass& Dados() const { return *FDados; }

    // The report prepared without a document passed; nullptr when the
    // template setting is blank or preparing fails.
    TFisRelatorio* PreparedReport();
    TFisRelatorio* PreparedReportEvento();
    TFisRelatorio* PreparedReportInutilizacao();

    void ImprimirDANFE(const TNFe* ANFe = nullptr) override;
    void ImprimirDANFEResumido(const TNFe* ANFe = nullptr) override;
    void ImprimirDANFEPDF(const TNFe* ANFe = nullptr) override;
    void ImprimirDANFEPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;
    void ImprimirEVENTO(const TNFe* ANFe = nullptr) override;
    void ImprimirEVENTOPDF(const TNFe* ANFe = nullptr) override;
    void ImprimirEVENTOPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;
    void ImprimirINUTILIZACAO(const TNFe* ANFe = nullptr) override;
    void ImprimirINUTILIZACAOPDF(const TNFe* ANFe = nullptr) override;
    void ImprimirINUTILIZACAOPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;

    bool PrepareReport(const TNFe* ANFe = nullptr);
    bool PrepareReportEvento(const TNFe* ANFe = nullptr);
    bool PrepareReportInutilizacao();

    // The QR code of a text: one pixel per module, a quiet zone of one module.
    static QImage ImagemQRCode(const QString& texto);

private:
    enum class Tipo { DANFE, Evento, Inutilizacao };
    void CarregaModelo(Tipo tipo);
    void AjustaMargensPaginas();
    void AntesDeImprimir(TObjetoRelatorio& objeto);
    TFisNFe& ComponenteObrigatorio() const;
    // Preview or print, as MostraPreview says.
    void MostraOuImprime();
    void Imprime(QPrinter& impressora);
    void ExportaPDF(Tipo tipo, QIODevice* AStream, bool preparado);
    QString NomePadraoPDF(Tipo tipo) const;

    std::unique_ptr<TFisNFeFRClass> FDados;
};

} // namespace velk
