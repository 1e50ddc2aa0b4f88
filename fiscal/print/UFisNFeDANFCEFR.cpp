/*
 * Loads a report template, fills it from the fiscal component or a given document, and sends the
 * result to a printer, a preview or a PDF. Each print entry point first runs one of the
 * PrepareReport methods, and only a true result leads on to MostraOuImprime, while the PDF entry
 * points hand the result to ExportaPDF. All of them share the single report in FDados, so
 * preparing again changes what earlier callers see. While objects are printed, AntesDeImprimir
 * adjusts them from the document in FDados->FNFe, which must therefore stay alive until the output
 * is done.
 */
#include "UFisNFeDANFCEFR.h"

#include "UArquivoAtomico.h"
#include "UCaminhos.h"
#include "UFisChaveAcesso.h"
#include "UFisEnvEvento.h"
#include "UFisInutNFe.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "ULog.h"
#include "UModal.h"
#include "UPortas.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <qrencode.h>

namespace velk {

namespace {

// The number is the position in Tipo: 0 DANFE, 1 Evento, 2 Inutilizacao. Reordering that enum
// would put the wrong words in the messages.
QString DoTipo(int tipo) {
    switch (tipo) {
    case 1:
        return QStringLiteral("do EVENTO");
    case 2:
        return QStringLiteral("de INUTILIZAÇÃO");
    default:
        return QStringLiteral("do DANFE");
    }
}

// The QR library allocates the code together with its module data, so it has to be released by the
// library's own function, not by delete.
struct QRcodeLiberador {
    void operator()(QRcode* q) const { QRcode_free(q); }
};

} // namespace

TFisNFeDANFCEFR::TFisNFeDANFCEFR(QObject* AOwner)
    : TFisNFeDANFCEClass(AOwner), FDados(std::make_unique<TFisNFeFRClass>(this)) {
    // The handler holds a bare pointer to this object, so the report must not call it once the
    // object is gone.
    FDados->frxReport().OnBeforePrint = [this](TObjetoRelatorio& o) { AntesDeImprimir(o); };
}

TFisNFeDANFCEFR::~TFisNFeDANFCEFR() = default;

// Turns a missing component into an exception, so callers can use the reference without a check.
TFisNFe& TFisNFeDANFCEFR::ComponenteObrigatorio() const {
    TFisNFe* nfe = FisNFe();
    if (!nfe)
        throw EFisNFeDANFEFR(QStringLiteral("Propriedade FisNFe não assinalada."));
    return *nfe;
}

// ---- templates ----------------------------------------------------------------------

void TFisNFeDANFCEFR::CarregaModelo(Tipo tipo) {
    const QString configurado = tipo == Tipo::DANFE    ? FDados->FastFile
                                : tipo == Tipo::Evento ? FDados->FastFileEvento
                                                       : FDados->FastFileInutilizacao;
    const QString doTipo = DoTipo(int(tipo));
    // The trimmed copy decides and loads; the messages about a file quote the setting as it was
    // typed.
    const QString modelo = configurado.trimmed();
    if (modelo.isEmpty())
        throw EFisNFeDANFEFR(
            QStringLiteral("Caminho do arquivo de impressão %1 não assinalado.").arg(doTipo));
    TFisRelatorio& relatorio = FDados->frxReport();
    // Only the last four characters decide: "nfce.FR3" is opened as a file, anything else is
    // parsed as template text.
    if (modelo.right(4).toUpper() == QStringLiteral(".FR3")) {
        const QString arquivo = MapeiaCaminho(modelo);
        if (!QFileInfo(arquivo).isFile())
            throw EFisNFeDANFEFR(
                QStringLiteral("Caminho do arquivo de impressão %1 \"%2\" inválido.")
                    .arg(doTipo, configurado));
        try {
            // Engine failures are rethrown as this class's own exception, with the engine's
            // message kept inside.
            relatorio.LoadFromFile(arquivo);
        } catch (const EFisException& e) {
            throw EFisNFeDANFEFR(QStringLiteral("Arquivo de impressão %1 \"%2\" ilegível: %3")
                                     .arg(doTipo, configurado, e.Mensagem()));
        }
    } else {
        try {
            relatorio.LoadFromText(modelo.toUtf8());
        } catch (const EFisException& e) {
            throw EFisNFeDANFEFR(
                QStringLiteral("Modelo de impressão %1 ilegível: %2").arg(doTipo, e.Mensagem()));
        }
    }
    if (!NomeDocumento().isEmpty())
        relatorio.FileName = NomeDocumento();
}

// Called after the template is loaded. Only margins above zero replace those of the report; zero
// or less leaves the report's value as it is.
void TFisNFeDANFCEFR::AjustaMargensPaginas() {
    TFisRelatorio& r = FDados->frxReport();
    if (MargemSuperior() > 0)
        r.MargemSuperior = MargemSuperior();
    if (MargemInferior() > 0)
        r.MargemInferior = MargemInferior();
    if (MargemEsquerda() > 0)
        r.MargemEsquerda = MargemEsquerda();
    if (MargemDireita() > 0)
        r.MargemDireita = MargemDireita();
}

// ---- before print -------------------------------------------------------------------

QImage TFisNFeDANFCEFR::ImagemQRCode(const QString& texto) {
    const QByteArray dados = texto.toUtf8();
    // Passing the length encodes the bytes as 8-bit data, and version 0 lets the library pick the
    // size. Empty or too long input yields no code, which the caller receives as a null image.
    std::unique_ptr<QRcode, QRcodeLiberador> qr(QRcode_encodeData(
        int(dados.size()), reinterpret_cast<const unsigned char*>(dados.constData()), 0,
        QR_ECLEVEL_M));
    if (!qr)
        return {};
    const int borda = 1;
    // The smallest code, 21 modules wide, gives 21 + 2 = 23 pixels a side.
    const int lado = qr->width + 2 * borda;
    QImage imagem(lado, lado, QImage::Format_RGB32);
    imagem.fill(QColor(255, 255, 255));
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            if (qr->data[y * qr->width + x] & 1)
                imagem.setPixel(x + borda, y + borda, qRgb(0, 0, 0));
    return imagem;
}

// Receives the objects one by one before they are printed and changes their visibility or picture.
// Objects that match none of the names below keep what the template gave them.
void TFisNFeDANFCEFR::AntesDeImprimir(TObjetoRelatorio& objeto) {
    const TNFe* nfe = FDados->FNFe;
    // An event or voiding report may have no document, and then nothing is adjusted.
    if (!nfe)
        return;
    TFisRelatorio& relatorio = FDados->frxReport();
    const TFisTabelaMemoria& parametros = FDados->Tabela(QStringLiteral("Parametros"));
    const bool comImagem = !parametros.Texto(QStringLiteral("Imagem")).isEmpty();
    const QString& nome = objeto.Nome;
    auto eh = [&](const char* n) {
        return nome.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    if (nfe->Ide.modelo == 55 && nfe->Ide.tpImp == tiSimplificado) {
        if (eh("PageHeader1"))
            objeto.Visivel = comImagem;
        if (eh("ImgLogo") && relatorio.FindObject(QStringLiteral("PageHeader1")))
            objeto.Visivel = comImagem;
    }
    if (nfe->Ide.modelo != 65)
        return;
    if (eh("ReportTitle1"))
        objeto.Visivel = comImagem;
    // The logo follows the image setting only in templates that have a ReportTitle1; in others its
    // visibility is not touched.
    if (eh("ImgLogo") && relatorio.FindObject(QStringLiteral("ReportTitle1")))
        objeto.Visivel = comImagem;
    if (objeto.Tipo == QStringLiteral("imagem") &&
        nome.startsWith(QStringLiteral("ImgQrCode"), Qt::CaseInsensitive)) {
        // Text of blanks only counts as missing; any other text is encoded exactly as the document
        // carries it.
        QString qrCode =
            nfe->infNFeSupl.qrCode.trimmed().isEmpty() ? QString() : nfe->infNFeSupl.qrCode;
        // The component is optional here, so a document passed in directly can be printed without
        // one. If no text is found, the template's own picture stays.
        if (qrCode.isEmpty())
            if (TFisNFe* componente = FisNFe())
                qrCode = componente->GetURLQRCode(*nfe);
        if (!qrCode.isEmpty())
            objeto.Imagem = ImagemQRCode(qrCode);
    }
    if (eh("Memo25"))
        objeto.Visivel = !parametros.Texto(QStringLiteral("Contingencia_Valor")).isEmpty();
    if (eh("ValorTributos"))
        objeto.Visivel = FDados->Tabela(QStringLiteral("CalculoImposto"))
                             .Campo(QStringLiteral("VTotTrib"))
                             .toDouble() > 0;
    if (eh("ChildContingenciaCabecalho") || eh("ChildContingenciaIdentificacao"))
        objeto.Visivel = nfe->Ide.tpEmis != teNormal;
}

// ---- preparing ------------------------------------------------------------------------

bool TFisNFeDANFCEFR::PrepareReport(const TNFe* ANFe) {
    // The order matters: the template is loaded before the data and the margins, and FNFe is set
    // before CarregaDadosNFe and before the report is prepared.
    FDados->SetDataSetsToFrxReport();
    // The document of an earlier print may be gone with its list (the
    // before-print handler reads it): each print names its own or none.
    FDados->FNFe = nullptr;
    CarregaModelo(Tipo::DANFE);
    TFisRelatorio& relatorio = FDados->frxReport();
    // An earlier event report may have left this variable behind in the shared report.
    relatorio.Variaveis.remove(QStringLiteral("PossuiNFe"));
    if (ANFe) {
        FDados->FNFe = ANFe;
        FDados->CarregaDadosNFe();
        AjustaMargensPaginas();
        return relatorio.PrepareReport(true);
    }
    TFisNFe& componente = ComponenteObrigatorio();
    TNotasFiscais& notas = componente.NotasFiscais();
    AjustaMargensPaginas();
    // An index of zero or less takes the whole list. The first note clears the old pages and the
    // following ones are appended to it; an empty list returns false, so nothing is printed.
    if (FIndexImpressaoIndividual <= 0) {
        bool resultado = false;
        for (int i = 0; i < notas.Count(); ++i) {
            FDados->FNFe = &notas.Items(i).NFe();
            FDados->CarregaDadosNFe();
            resultado = relatorio.PrepareReport(i == 0);
        }
        return resultado;
    }
    // The index counts from 1: with two notes, 2 picks Items(1) and 3 prepares nothing.
    if (FIndexImpressaoIndividual > notas.Count())
        return false;
    FDados->FNFe = &notas.Items(FIndexImpressaoIndividual - 1).NFe();
    FDados->CarregaDadosNFe();
    return relatorio.PrepareReport(true);
}

bool TFisNFeDANFCEFR::PrepareReportEvento(const TNFe* ANFe) {
    FDados->SetDataSetsToFrxReport();
    FDados->FNFe = nullptr;
    // Zero means no event was chosen and becomes the first one. The change stays in the member,
    // where NomePadraoPDF reads it later.
    if (FIndexImpressaoEventosIndividual == 0)
        FIndexImpressaoEventosIndividual = 1;
    // Index -2 joins several events in one report: event 1 clears the pages, event 2 and later add
    // to them. This is worked out before the search below can overwrite the index.
    const bool limpa = !(FIndexImpressaoIndividual == -2 && FIndexImpressaoEventosIndividual != 1);
    CarregaModelo(Tipo::Evento);
    TFisRelatorio& relatorio = FDados->frxReport();
    relatorio.Variaveis.remove(QStringLiteral("PossuiNFe"));
    TFisNFe& componente = ComponenteObrigatorio();
    // Our component always has its list: an empty one has nothing to print.
    if (componente.EventoNFe().Evento().Count() == 0)
        throw EFisNFeDANFEFR(QStringLiteral("Evento não foi assinalado."));
    FDados->FEvento = &componente.EventoNFe();
    FDados->CarregaDadosEventos();
    const TNFe* documento = ANFe;
    if (!documento) {
        // The index is forced into the list: with three events, 5 gives position 2 and -1 gives
        // position 0.
        const int indice =
            qBound(1, FIndexImpressaoEventosIndividual, componente.EventoNFe().Evento().Count()) -
            1;
        const QString idEvento =
            SomenteChave(componente.EventoNFe().Evento().Items(indice).InfEvento.id);
        // The id is read as six characters of event type followed by the 44 of the access key. One
        // too short to hold a key gives empty text, and the loop below then does not run.
        const QString chave = idEvento.mid(6, 44);
        TNotasFiscais& notas = componente.NotasFiscais();
        for (int i = 0; i < notas.Count() && !chave.isEmpty(); ++i) {
            if (SomenteChave(notas.Items(i).NFe().infNFe.ID).compare(chave, Qt::CaseInsensitive) ==
                0) {
                documento = &notas.Items(i).NFe();
                // Stored counting from 1, as PrepareReport expects it.
                FIndexImpressaoIndividual = i + 1;
                break;
            }
        }
    }
    // The event is printed even when its document is not in the list; FNFe then stays null and
    // PossuiNFe stays unset. The inner quotes are part of the variable's value.
    if (documento) {
        FDados->FNFe = documento;
        relatorio.Variaveis.insert(QStringLiteral("PossuiNFe"), QStringLiteral("'S'"));
        FDados->CarregaDadosNFe();
    }
    AjustaMargensPaginas();
    return relatorio.PrepareReport(limpa);
}

bool TFisNFeDANFCEFR::PrepareReportInutilizacao() {
    FDados->SetDataSetsToFrxReport();
    FDados->FNFe = nullptr;
    CarregaModelo(Tipo::Inutilizacao);
    TFisNFe& componente = ComponenteObrigatorio();
    const TRetInutNFe& resposta = componente.InutNFe().RetInutNFe();
    // Our component always has its request: one without an answer has
    // nothing to print.
    if (resposta.cStat == 0 && resposta.Id.isEmpty())
        throw EFisNFeDANFEFR(QStringLiteral("INUTILIZAÇÃO não foi assinalada."));
    // Only the address is kept, so the component's answer must outlive the use of the report.
    FDados->FInutilizacao = &resposta;
    FDados->CarregaDadosInutilizacao();
    AjustaMargensPaginas();
    return FDados->frxReport().PrepareReport(true);
}

// A blank template gives nullptr here, where CarregaModelo would throw. The pointer leads to the
// shared report, so the next preparation changes its content.
TFisRelatorio* TFisNFeDANFCEFR::PreparedReport() {
    if (FDados->FastFile.trimmed().isEmpty() || !PrepareReport(nullptr))
        return nullptr;
    return &FDados->frxReport();
}

TFisRelatorio* TFisNFeDANFCEFR::PreparedReportEvento() {
    if (FDados->FastFileEvento.trimmed().isEmpty() || !PrepareReportEvento(nullptr))
        return nullptr;
    return &FDados->frxReport();
}

TFisRelatorio* TFisNFeDANFCEFR::PreparedReportInutilizacao() {
    if (FDados->FastFileInutilizacao.trimmed().isEmpty() || !PrepareReportInutilizacao())
        return nullptr;
    return &FDados->frxReport();
}

// ---- printing ---------------------------------------------------------------------------

void TFisNFeDANFCEFR::Imprime(QPrinter& impressora) {
    try {
        FDados->frxReport().Desenha(impressora);
    } catch (const EFisException& e) {
        throw EFisNFeDANFEFR(QStringLiteral("Não foi possível imprimir na impressora \"%1\": %2")
                                 .arg(impressora.printerName(), e.Mensagem()));
    }
}

// Expects a report already prepared. The preview branch returns before the queue is checked, so a
// preview can open even when no printer is installed.
void TFisNFeDANFCEFR::MostraOuImprime() {
    QPrinter impressora(QPrinter::HighResolution);
    // An empty name means the default printer; choosing it never fails here,
    // printing to none does.
    const QString fila = Impressora().trimmed().isEmpty() ? QPrinterInfo::defaultPrinterName()
                                                          : NomeFilaCups(Impressora().trimmed());
    if (!fila.isEmpty())
        impressora.setPrinterName(fila);
    // Zero or negative copy counts print one copy.
    impressora.setCopyCount(qMax(1, NumCopias()));
    impressora.setDocName(NomeDocumento().isEmpty() ? QStringLiteral("DANFE NFC-e")
                                                    : NomeDocumento());
    // Puts the origin at the paper's edge instead of the printable area, so the printer's own
    // margins do not shift the drawing.
    impressora.setFullPage(true);
    if (MostraPreview()) {
        QPrintPreviewDialog previa(&impressora);
        previa.setWindowTitle(QStringLiteral("Visualização"));
        // Starts with a title bar alone and adds a button for each icon asked for; biHelp has no
        // effect here.
        Qt::WindowFlags bordas = Qt::Dialog | Qt::WindowTitleHint;
        if (BorderIcon.contains(biSystemMenu))
            bordas |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (BorderIcon.contains(biMinimize))
            bordas |= Qt::WindowMinimizeButtonHint;
        if (BorderIcon.contains(biMaximize))
            bordas |= Qt::WindowMaximizeButtonHint;
        previa.setWindowFlags(bordas);
        QObject::connect(&previa, &QPrintPreviewDialog::paintRequested, &previa,
                         [this](QPrinter* p) {
                             // Qt calls this whenever the preview needs its pages, and an
                             // exception must not travel back through Qt's signal code.
                             try {
                                 FDados->frxReport().Desenha(*p);
                             } catch (const EFisException&) {
                                 // the preview shows what could be drawn
                             }
                         });
        // The preview opens at the zoom the settings ask for.
        if (auto* pagina = previa.findChild<QPrintPreviewWidget*>()) {
            if (ZoomModePadrao == zmWholePage)
                pagina->fitInView();
            else if (ZoomModePadrao == zmPageWidth)
                pagina->fitToWidth();
            else if (ZoomModePadrao == zmManyPages)
                pagina->setViewMode(QPrintPreviewWidget::AllPagesView);
        }
        ExecModal(previa);
        return;
    }
    // With no default printer the queue name is empty, and this is where that is reported, in the
    // log as well as to the caller.
    if (fila.isEmpty() || QPrinterInfo::printerInfo(fila).isNull()) {
        const QString erro = QStringLiteral("Impressora \"%1\" não encontrada.")
                                 .arg(Impressora().trimmed().isEmpty() ? fila : Impressora());
        GravaLog(erro);
        throw EFisNFeDANFEFR(erro);
    }
    if (MostraSetup()) {
        QPrintDialog dialogo(&impressora);
        // Cancelling the dialog ends the job quietly, without an error.
        if (ExecModal(dialogo) != QDialog::Accepted)
            return;
    }
    Imprime(impressora);
}

void TFisNFeDANFCEFR::ImprimirDANFE(const TNFe* ANFe) {
    // An earlier event print may have left the index on one note; -1 goes back to printing the
    // whole list.
    FIndexImpressaoIndividual = -1;
    if (PrepareReport(ANFe))
        MostraOuImprime();
}

void TFisNFeDANFCEFR::ImprimirDANFEResumido(const TNFe* ANFe) {
    // The index is kept here, so a note chosen beforehand is printed alone.
    if (PrepareReport(ANFe))
        MostraOuImprime();
}

void TFisNFeDANFCEFR::ImprimirEVENTO(const TNFe*) {
    if (PrepareReportEvento(nullptr))
        MostraOuImprime();
}

void TFisNFeDANFCEFR::ImprimirINUTILIZACAO(const TNFe*) {
    if (PrepareReportInutilizacao())
        MostraOuImprime();
}

// ---- PDF --------------------------------------------------------------------------------

QString TFisNFeDANFCEFR::NomePadraoPDF(Tipo tipo) const {
    switch (tipo) {
    case Tipo::DANFE: {
        const QString id = FDados->FNFe ? FDados->FNFe->infNFe.ID : QString();
        return SomenteLetrasEDigitos(SomenteChave(id)) + QStringLiteral("-nfe.pdf");
    }
    case Tipo::Evento: {
        QString id;
        if (const TEventoNFe* ev = FDados->FEvento) {
            const int i = FIndexImpressaoEventosIndividual - 1;
            // An index outside the list leaves the id empty instead of reading past the end.
            if (i >= 0 && i < ev->Evento().Count())
                id = ev->Evento().Items(i).InfEvento.id;
        }
        return SomenteLetrasEDigitos(SomenteChave(id)) + QStringLiteral("-procEventoNFe.pdf");
    }
    case Tipo::Inutilizacao: {
        const QString id = FisNFe() ? FisNFe()->InutNFe().ID : QString();
        return SomenteLetrasEDigitos(SomenteChave(id)) + QStringLiteral("-procInutNFe.pdf");
    }
    }
    return {};
}

// Takes the outcome of the preparation as an argument. With a stream the PDF goes straight into it
// and the stored file path is not touched; without one a file is written and its path recorded.
void TFisNFeDANFCEFR::ExportaPDF(Tipo tipo, QIODevice* AStream, bool preparado) {
    if (!preparado) {
        // Clears the path of an earlier export, so it cannot be taken for the result of this one.
        if (!AStream)
            SetArquivoPDF(QString());
        return;
    }
    TMetadadosPdf meta;
    meta.Autor = meta.Criador = meta.Produtor = Sistema();
    meta.Titulo = meta.Assunto = meta.PalavrasChave =
        tipo == Tipo::DANFE    ? QStringLiteral("Nota Fiscal Eletrônica")
        : tipo == Tipo::Evento ? QStringLiteral("Eventos Nota Fiscal Eletrônica")
                               : QStringLiteral("Inutilização de Numeração");
    TFisRelatorio& relatorio = FDados->frxReport();
    if (AStream) {
        try {
            relatorio.ExportaPDF(*AStream, meta);
        } catch (const EFisException& e) {
            throw EFisNFeDANFEFR(
                QStringLiteral("Não foi possível gerar o PDF: %1").arg(e.Mensagem()));
        }
        return;
    }
    const QString nome = NomeDocumento().isEmpty() ? NomePadraoPDF(tipo) : NomeDocumento();
    const QFileInfo info(nome);
    // A name with a folder overrides PathPDF: "notas/10.pdf" gives folder "notas" and file
    // "10.pdf", while "10.pdf" alone goes to PathPDF.
    const bool temPasta = nome.contains(u'/') || nome.contains(u'\\');
    const QString pasta =
        temPasta ? MapeiaCaminho(nome.left(qMax(nome.lastIndexOf(u'/'), nome.lastIndexOf(u'\\'))))
                 : PathPDF();
    const QString arquivo = QDir(pasta).filePath(temPasta ? info.fileName() : nome);
    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(arquivo).absolutePath()))
        throw EFisNFeDANFEFR(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(pasta));
    // Written whole or not at all: a reader never sees half a PDF.
    QBuffer saida;
    saida.open(QIODevice::WriteOnly);
    try {
        relatorio.ExportaPDF(saida, meta);
    } catch (const EFisException& e) {
        throw EFisNFeDANFEFR(QStringLiteral("Não foi possível gerar o PDF: %1").arg(e.Mensagem()));
    }
    QString erro;
    if (!GravaArquivoAtomico(arquivo, saida.data(), &erro))
        throw EFisNFeDANFEFR(
            QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo, erro));
    // Recorded only once the file is written; a failure above throws and leaves the previous path
    // in place.
    SetArquivoPDF(arquivo);
}

void TFisNFeDANFCEFR::ImprimirDANFEPDF(const TNFe* ANFe) {
    // The preparation is an argument, so it has finished before ExportaPDF asks for the file name.
    ExportaPDF(Tipo::DANFE, nullptr, PrepareReport(ANFe));
}

void TFisNFeDANFCEFR::ImprimirDANFEPDF(QIODevice& AStream, const TNFe* ANFe) {
    ExportaPDF(Tipo::DANFE, &AStream, PrepareReport(ANFe));
}

void TFisNFeDANFCEFR::ImprimirEVENTOPDF(const TNFe* ANFe) {
    // A document passed here is used as it is; without one, PrepareReportEvento looks for it by
    // the event's key.
    ExportaPDF(Tipo::Evento, nullptr, PrepareReportEvento(ANFe));
}

void TFisNFeDANFCEFR::ImprimirEVENTOPDF(QIODevice& AStream, const TNFe* ANFe) {
    ExportaPDF(Tipo::Evento, &AStream, PrepareReportEvento(ANFe));
}

// The document is ignored, because the data of a voiding comes from the component's answer.
void TFisNFeDANFCEFR::ImprimirINUTILIZACAOPDF(const TNFe*) {
    ExportaPDF(Tipo::Inutilizacao, nullptr, PrepareReportInutilizacao());
}

void TFisNFeDANFCEFR::ImprimirINUTILIZACAOPDF(QIODevice& AStream, const TNFe*) {
    ExportaPDF(Tipo::Inutilizacao, &AStream, PrepareReportInutilizacao());
}

} // namespace velk
