// The manager's mail: one receipt to its customer, and the month's package of
// receipts, events and voidings for the accountant.
#include "Func.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "UCp1252.h"
#include "UDM.h"
#include "UDialog.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNomeArquivo.h"
#include "UFuncoes.h"
#include "UGerenciador.h"
#include "UInutilizaNFCe.h"
#include "ULog.h"
#include "UModal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// Built at each call, so the title carries the value VersaoBanco has when the box is shown.
QString CaptionGerenciamento() {
    return QStringLiteral("Gerenciamento de NFC-e ") + VersaoBanco;
}

// The DANFE's PDF folder is changed for one operation and always put back.
class PastaPDFTemporaria {
public:
    // DM->DANFce is shared by the whole program, so the current folder is remembered here, before
    // Define can change it.
    PastaPDFTemporaria() : FSalva(DM->DANFce.PathPDF()) {}
    // Covers each way out of the operation, including the early returns after a cancelled
    // question. Calling Restaura by hand beforehand does no harm, as it sets the same saved folder
    // again.
    ~PastaPDFTemporaria() { Restaura(); }
    // Builds on the saved folder and not on the current one, so a second call replaces the suffix
    // instead of nesting another folder. The suffix is joined without a separator: the saved path
    // has to end in one, or the suffix would lengthen the name of its last folder.
    void Define(const QString& sufixo) { DM->DANFce.SetPathPDF(FSalva + sufixo + u'/'); }
    void Restaura() { DM->DANFce.SetPathPDF(FSalva); }
    const QString& Salva() const { return FSalva; }

private:
    // The folder as it was configured, never modified after construction.
    QString FSalva;
};

// The destination box: nothing on Cancel, the trimmed answer otherwise; an
// empty answer is refused with its own box.
std::optional<QString> PerguntaDestino(const QString& rotulo, const QString& inicial) {
    QInputDialog caixa;
    caixa.setWindowTitle(QStringLiteral("Enviar e-mail"));
    caixa.setLabelText(rotulo);
    caixa.setInputMode(QInputDialog::TextInput);
    caixa.setTextValue(inicial);
    // Cancel and an empty answer both end in nullopt, and the empty one has already been explained
    // to the user, so callers simply stop without a message of their own.
    if (velk::ExecModal(caixa) != QDialog::Accepted)
        return std::nullopt;
    // Trimmed before the test, so an answer made of blanks counts as empty.
    const QString destino = caixa.textValue().trimmed();
    if (destino.isEmpty()) {
        QMessageBox erro(QMessageBox::Critical, QStringLiteral("Error"),
                         QStringLiteral("E-mail de destino precisa ser preenchido"),
                         QMessageBox::Ok);
        velk::ExecModal(erro);
        return std::nullopt;
    }
    return destino;
}

// Copies over an existing file; throws with the reason.
void Copia(const QString& origem, const QString& destino) {
    // QFile::copy refuses to overwrite, so an existing destination has to be removed first. This
    // matters when a package is made again over files left by an earlier attempt.
    if (QFile::exists(destino) && !QFile::remove(destino))
        throw std::runtime_error(
            QStringLiteral("Não foi possível substituir %1").arg(destino).toStdString());
    // An object is used instead of the static copy function because errorString() then gives the
    // reason for the message.
    QFile f(origem);
    if (!f.copy(destino))
        throw std::runtime_error(
            QStringLiteral("%1 -> %2: %3").arg(origem, destino, f.errorString()).toStdString());
}

// Wraps each line in the given tag to make the body of both mails. The text is escaped, so a
// company name such as "A & B" cannot break the page. The charset declared here must agree with
// DefaultCharset in ConfiguraMail, or accented letters would show wrongly.
QString PaginaHtml(const QString& tag, const QStringList& linhas) {
    QStringList html{QStringLiteral("<html>"), QStringLiteral("<head>"),
                     QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                    "charset=ISO-8859-1\">"),
                     QStringLiteral("</head>"),
                     QStringLiteral("<body bgcolor=\"#FFFFFF\" text=\"#000000\">")};
    for (const QString& l : linhas)
        html << QStringLiteral("<%1>%2</%1>").arg(tag, l.toHtmlEscaped());
    html << QStringLiteral("<br>") << QStringLiteral("</body>") << QStringLiteral("</html>");
    return html.join(QStringLiteral("\r\n"));
}

} // namespace

// The name depends on its arguments alone, and this is how an existing package is recognised
// later: the same company, till and dates lead to the same file. For "PADARIA SOL LTDA", till 2,
// 01/03/2024 and 31/03/2024 it gives XML_PADARIA_SONFCe_CX2-01-03-2024_31-03-2024.
QString TFrmGerenciador::NomePacote(const QString& razao, int caixa, const QString& dataIni,
                                    const QString& dataFin) {
    QString inicioRazao = razao.left(10);
    // A separator among the name's first characters would leave the package folder.
    for (QChar& c : inicioRazao)
        if (c == u' ' || c == u'/' || c == u'\\')
            c = u'_';
    // The slashes of the dates become hyphens for the same reason as above; the QString(...)
    // copies are needed because replace() changes the text it is called on.
    return QStringLiteral("XML_") + inicioRazao + QStringLiteral("NFCe_CX") +
           QString::number(caixa) + u'-' + QString(dataIni).replace(u'/', u'-') + u'_' +
           QString(dataFin).replace(u'/', u'-');
}

// Prepares the shared mail object from the global SMTP settings. It must run before the recipient,
// subject and attachments are set, because it begins by clearing the message.
void TFrmGerenciador::ConfiguraMail(const QString& remetenteNome) {
    velk::TFisMail& m = DM->Mail;
    // Each mail carries only its own recipients and files.
    m.LimpaMensagem();
    m.From = UsuarioSMTP.trimmed();
    m.FromName = remetenteNome;
    m.Host = ServidorSMTP.trimmed();
    m.Port = PortaSMTP.trimmed();
    m.Username = UsuarioSMTP.trimmed();
    // The one setting that is not trimmed: blanks at either end may belong to the password.
    m.Password = SenhaSMTP;
    // Just the letter "S" switches TLS or SSL on; an empty or other value leaves it off.
    m.SetTLS = SMTPConexaoTLS.trimmed() == QLatin1String("S");
    m.SetSSL = SMTPConexaoSSL.trimmed() == QLatin1String("S");
    m.ArquivoCA = ConfInstalacao::ArquivoCAExtra();
    m.IsHTML = true;
    m.DefaultCharset = QStringLiteral("ISO-8859-1");
}

// True means that the user has been told and the caller must stop. The single mail asks before any
// work is done, while the package asks after the file exists, so that its path can be given in
// complemento.
bool TFrmGerenciador::RecusaSemServidorEmail(const QString& complemento) {
    if (velk::TFisMail::Configurado(UsuarioSMTP, ServidorSMTP))
        return false;
    MostraMensagem(velk::TFisMail::MensagemSemConfiguracao + complemento, CaptionGerenciamento(),
                   QStringLiteral("INFO"));
    return true;
}

// Mails the current receipt as XML and PDF. The checks come first, then the XML is located or
// restored from the database, the PDF is made from that XML, the address is found or asked for,
// and the message is sent. Any exception on the way ends in the one handler below, with the PDF
// folder put back and the status line cleared.
void TFrmGerenciador::cmd_enviar_xmlClick() {
    const QString info = QStringLiteral("INFO");
    const TLinhaNFce* atual = Atual();
    // 1.
    if (!atual) {
        MostraMensagem(QStringLiteral("Nenhuma nota selecionada para enviar!"),
                       QStringLiteral("VELK NFC-e"), info);
        return;
    }
    // A copy is kept because modal boxes run before the work is over, and the values must not
    // depend on what happens to the list meanwhile.
    const TLinhaNFce l = *atual;
    if (!l.Autorizada()) {
        MostraMensagem(QStringLiteral("Só e possível enviar NFC-e Autorizada, verifique!"),
                       QStringLiteral("VELK NFC-e"), info);
        return;
    }
    if (RecusaSemServidorEmail(QString()))
        return;
    const QString numero = QString::number(l.NFCE_NUM);
    const QString chave = l.CHAVE_NFCE.trimmed();
    // Declared outside the try so that the handler can restore the folder too, before it opens its
    // message box.
    PastaPDFTemporaria pastaPDF;
    try {
        // 2, 3.
        DM->Status(QStringLiteral("Localizando XML da NFC-e: ") + numero);
        // The path comes from the authorisation date, which decides the month's folder. If the
        // file is not there, the copy stored in the database is written out, and the method gives
        // up only when that fails as well.
        const QString arquivo = ArquivoNFe(l.NFCE_DATA_AUT, chave);
        if (!QFile::exists(arquivo) && !RecuperaXMLBanco(l, QStringLiteral("N"))) {
            DM->Status(QString());
            MostraMensagem(QStringLiteral("Erro ao copiar XMLs:\r\r") + arquivo +
                               QStringLiteral("\rTente novamente!"),
                           CaptionGerenciamento(), QStringLiteral("ERRO"));
            return;
        }
        // 4.
        DM->NFCe.NotasFiscais().Clear();
        // The list was cleared just before, so the PDF is printed from this receipt alone and not
        // from others loaded by an earlier operation.
        DM->NFCe.NotasFiscais().LoadFromFile(arquivo);
        // Without this the preview window could come up in the middle of an operation that is
        // meant only to write a file.
        DM->DANFce.SetMostraPreview(false);
        // The month has no leading zero here: March 2024 gives the subfolder 32024, whereas the
        // accountant's package uses 032024.
        pastaPDF.Define(QString::number(l.NFCE_DATA_AUT.date().month()) +
                        l.NFCE_DATA_AUT.date().toString(QStringLiteral("yyyy")));
        DM->DANFce.ImprimirDANFEPDF();
        // PathPDF() must be read while the temporary folder is still set, since that is where the
        // file was just written.
        const QString pdf =
            velk::MapeiaCaminho(DM->DANFce.PathPDF()) + chave + QStringLiteral("-nfe.pdf");
        // 5. The company's name is read on its own: never empty for want of a client.
        const QSqlDatabase db = DM->IBDatabase.Banco();
        const TEmpresaNFce empresa = LeEmpresa(db, CodEmpresa);
        QString destino = EmailCliente(db, l.NOME_CLI).trimmed();
        // The generic consumer's record may hold the installation's default address, which belongs
        // to no real customer. It is treated as no address, so that the user is asked; a different
        // address on that record is used as it stands.
        if (l.NOME_CLI == QLatin1String("VENDA AO CONSUMIDOR") && !destino.isEmpty() &&
            destino.compare(ConfInstalacao::EmailConsumidorPadrao(), Qt::CaseInsensitive) == 0)
            destino.clear();
        // 6.
        if (destino.isEmpty()) {
            // The progress text is cleared before the question, because a Cancel returns straight
            // away; the destructor of pastaPDF then restores the folder.
            DM->Status(QString());
            const auto resposta = PerguntaDestino(
                QStringLiteral("Cliente sem e-mail cadastrado! Informe um e-mail de destino:"), {});
            if (!resposta)
                return;
            destino = *resposta;
        }
        // 7.
        DM->Status(QStringLiteral("Enviando e-mail, aguarde..."));
        // Has to come before AddAddress, as it empties the recipients and attachments left by the
        // previous mail.
        ConfiguraMail(empresa.RAZAO_EMP + QStringLiteral(" - NFC-e - VELK SISTEMAS"));
        velk::TFisMail& m = DM->Mail;
        m.AddAddress(destino);
        m.Subject = QStringLiteral("NFC-e nº: ") + numero + QStringLiteral(", Emissor: ") +
                    empresa.RAZAO_EMP;
        m.Body = PaginaHtml(QStringLiteral("h4"), {QStringLiteral("Olá, segue anexo sua NFC-e! "),
                                                   QStringLiteral("NFC-e nº: ") + numero,
                                                   QStringLiteral("Emissor: ") + empresa.RAZAO_EMP,
                                                   QStringLiteral("VELK SISTEMAS")});
        m.AltBody = QStringLiteral("PDF ") + chave + QStringLiteral("-nfe.pdf");
        // The second argument names the attachment by the receipt's key, whatever the file on disk
        // is called.
        m.AddAttachment(arquivo, chave + QStringLiteral("-nfe.xml"),
                        velk::TFisMailDisposicao::Inline);
        m.AddAttachment(pdf, chave + QStringLiteral("-nfe.pdf"), velk::TFisMailDisposicao::Inline);
        m.Send();
        // 8.
        pastaPDF.Restaura();
        // By now the folder is back and the status is clear, so nothing temporary is in force
        // while the success box waits for the user.
        DM->Status(QString());
        MostraMensagem(QStringLiteral("NFC-e enviada com sucesso para:\r\r") + destino,
                       QStringLiteral("Gerenciamento de NFC-e"), info);
    } catch (const std::exception& e) {
        pastaPDF.Restaura();
        DM->Status(QString());
        GravaLog(QStringLiteral("Erro ao enviar e-mail da NFC-e %1: %2")
                     .arg(numero, QString::fromUtf8(e.what())));
        MostraMensagem(QStringLiteral("Erro ao enviar e-mail:\r\r") + QString::fromUtf8(e.what()) +
                           QStringLiteral("\rTente novamente!"),
                       CaptionGerenciamento(), QStringLiteral("ERRO"));
    }
}

// A package already on disk may have been made without PDFs, so asking for them forces a rebuild:
// chk_renew is ticked and locked. Clearing the PDF box unlocks it and leaves it unticked.
void TFrmGerenciador::chk_gera_pdfClick() {
    const bool pdf = ui.chk_gera_pdf->isChecked();
    ui.chk_renew->setChecked(pdf);
    ui.chk_renew->setEnabled(!pdf);
}

// Makes the month's package and mails it. The window's own filter is set to the month and the list
// refreshed, the files of each row are gathered in a working folder, and this is zipped and
// removed. An existing zip skips the gathering and goes directly to the mail. Per-receipt errors
// are collected and stop the package; mail errors are handled apart, since by then the zip is
// finished.
void TFrmGerenciador::cmd_enviar_xml_contClick() {
    const QString info = QStringLiteral("INFO");
    const QString erroKind = QStringLiteral("ERRO");
    // 1.
    const QDate mes = ui.dtp_mes->date();
    if (mes < QDate(2018, 1, 1)) {
        MostraMensagem(QStringLiteral("Selecione o mês e ano corretamente!"),
                       QStringLiteral("VELK NFC-e"), info);
        ui.dtp_mes->setFocus();
        return;
    }
    // 2. A search text left in the box would turn the month into a search.
    ui.txt_busca->clear();
    // Whatever day the picker holds, the period is the whole month: 15 February 2024 becomes
    // 01/02/2024 to 29/02/2024.
    const QDate inicio(mes.year(), mes.month(), 1);
    ui.EdtDataIni->setText(inicio.toString(QStringLiteral("dd/MM/yyyy")));
    ui.EdtDataFin->setText(
        UltimoDiaMes(mes.month(), mes.year()).toString(QStringLiteral("dd/MM/yyyy")));
    // The month is counted by authorisation time. Todas is chosen because the package needs the
    // cancelled and voided receipts as well as the authorised ones.
    ui.rb_aut->setChecked(true);
    ui.Combo->setCurrentIndex(int(TFiltroNFce::Todas));
    HabilitaPeriodo(true);
    // Runs the same refresh as the button, so the fields above must already be filled; the package
    // is then made from exactly the rows the user sees.
    BtnOkClick();
    if (QNFce.rowCount() == 0) {
        MostraMensagem(QStringLiteral("Nenhuma nota selecionada para enviar!"),
                       QStringLiteral("VELK NFC-e"), info);
        ui.dtp_mes->setFocus();
        return;
    }
    // Read after the refresh and used for both the file name and the mail text, so the two name
    // the same period.
    const QString textoIni = ui.EdtDataIni->text();
    const QString textoFin = ui.EdtDataFin->text();
    // 3.
    const QString pastaXMLs = velk::PastaPrograma() + QStringLiteral("XMLs");
    // The zip goes into the company's folder and the loose files into a month folder below it,
    // such as 032024. Removing the working folder therefore leaves the finished package in place.
    const QString pastaPacote = pastaXMLs + u'/' + CNPJEmitente;
    const QString pastaCopia = pastaPacote + u'/' + inicio.toString(QStringLiteral("MMyyyy"));
    if (!QDir().mkpath(pastaCopia)) {
        MostraMensagem(QStringLiteral("Erro ao criar diretórios dos XMLs, verifique as permissões "
                                      "do usuário do Windows!"),
                       CaptionGerenciamento(), erroKind);
        return;
    }
    const QString canceladas = pastaCopia + QStringLiteral("/CANCELADAS");
    const QString inutilizadas = pastaCopia + QStringLiteral("/INUTILIZADAS");
    try {
        // 4.
        const TEmpresaNFce empresa = LeEmpresa(DM->IBDatabase.Banco(), CodEmpresa);
        // The name is needed before deciding whether to build, because the existence of this very
        // file is what allows the build to be skipped.
        const QString nomePacote = NomePacote(empresa.RAZAO_EMP, CodCaixa, textoIni, textoFin);
        const QString arquivoPacote = pastaPacote + u'/' + nomePacote + QStringLiteral(".zip");
        // 5.
        if (!QFile::exists(arquivoPacote) || ui.chk_renew->isChecked()) {
            // 6.
            DM->ConfiguraNFCe();
            // The choice is read once, so changing the box while events are processed cannot give
            // a package with PDFs for part of the receipts.
            const bool comPDF = ui.chk_gera_pdf->isChecked();
            const int total = QNFce.rowCount();
            const QString prefixoAut = comPDF ? QStringLiteral("Copiando XML NFC-e e gerando PDF ")
                                              : QStringLiteral("Copiando XML NFC-e Autorizada ");
            DM->Status(prefixoAut + QStringLiteral("0/") + QString::number(total));
            PastaPDFTemporaria pastaPDF;
            if (comPDF)
                pastaPDF.Define(inicio.toString(QStringLiteral("MMyyyy")));
            auto& arquivos = DM->NFCe.Configuracoes().Arquivos();
            // 7.
            QString erros;
            // A copy of the rows, not a reference: events are processed inside the loop, and a
            // refresh of the list must not change what is being walked or make the total wrong.
            const QList<TLinhaNFce> linhas = QNFce.Linhas();
            for (int i = 0; i < linhas.size(); ++i) {
                const TLinhaNFce& l = linhas[i];
                const QString posicao = QString::number(i + 1) + u'/' + QString::number(total);
                const QString chave = l.CHAVE_NFCE.trimmed();
                // Runs one step and turns its exception into a line of erros. One bad receipt does
                // not hide the problems of the rest: the loop goes on, and the user gets them
                // together at the end.
                const auto secao = [&erros](const std::function<void()>& passo) {
                    try {
                        passo();
                    } catch (const std::exception& e) {
                        erros += QString::fromUtf8(e.what()) + QStringLiteral("\r\r");
                    }
                };
                // Cancelled and voided receipts both carry "S" here; NFCE_STATUS tells them apart
                // in the sections below. The three sections exclude one another, so a row goes
                // through one at most.
                const bool cancelada = l.NFCE_CANCELADA == QLatin1String("S");
                // 7.1 Authorised.
                secao([&] {
                    // Contingency receipts and those without a protocol stop here, and being not
                    // cancelled they fit neither of the other sections, so they stay out of the
                    // package.
                    if (cancelada || l.OFFLINE == 1 || l.NFCE_PROTOCOLO.trimmed().isEmpty())
                        return;
                    DM->Status(prefixoAut + posicao);
                    const QString arquivo = ArquivoNFe(l.NFCE_DATA_AUT, chave);
                    if (!QFile::exists(arquivo) && !RecuperaXMLBanco(l, QStringLiteral("N")))
                        return;
                    Copia(arquivo, pastaCopia + u'/' + chave + QStringLiteral("-nfe.xml"));
                    if (comPDF) {
                        // Loaded afresh for each receipt; without the clearing, the PDF could
                        // include the receipts of earlier turns of the loop.
                        DM->NFCe.NotasFiscais().Clear();
                        DM->NFCe.NotasFiscais().LoadFromFile(arquivo);
                        DM->DANFce.SetMostraPreview(false);
                        DM->DANFce.ImprimirDANFEPDF();
                        const QString nomePdf = chave + QStringLiteral("-nfe.pdf");
                        // The PDF is first written to the temporary folder and then copied beside
                        // its XML, so that it enters the zip.
                        Copia(velk::MapeiaCaminho(DM->DANFce.PathPDF()) + nomePdf,
                              pastaCopia + u'/' + nomePdf);
                    }
                });
                // 7.2 Cancelled.
                secao([&] {
                    if (!cancelada || l.NFCE_STATUS != QLatin1String("Cancelada"))
                        return;
                    DM->Status(QStringLiteral("Copiando XML de NFC-e Cancelada ") + posicao);
                    QDir().mkpath(canceladas);
                    const QString nomeEvento =
                        QStringLiteral("110111") + chave + QStringLiteral("01-procEventoNFe.xml");
                    // The event is looked for in the folder that the component's settings give for
                    // a cancellation on the authorisation date. It is copied if found; its absence
                    // does not keep the receipt's own XML out.
                    const QString evento =
                        velk::MapeiaCaminho(arquivos.GetPathEvento(
                            velk::teCancelamento, CNPJEmitente, QString(), l.NFCE_DATA_AUT)) +
                        u'/' + nomeEvento;
                    if (QFile::exists(evento))
                        Copia(evento, canceladas + u'/' + nomeEvento);
                    const QString arquivo = ArquivoNFe(l.NFCE_DATA_AUT, chave);
                    // The second look at the file follows a restore from the database: Copia would
                    // raise an error if nothing had been written at this path.
                    if (QFile::exists(arquivo) || RecuperaXMLBanco(l, QStringLiteral("S")))
                        if (QFile::exists(arquivo))
                            Copia(arquivo, canceladas + u'/' + chave + QStringLiteral("-nfe.xml"));
                });
                // 7.3 Voided.
                secao([&] {
                    if (!cancelada || l.NFCE_STATUS != QLatin1String("Inutilizada"))
                        return;
                    DM->Status(QStringLiteral("Gerando registro de NFC-e Inutilizada ") + posicao);
                    QDir().mkpath(inutilizadas);
                    // A blank voiding folder means that the general folder for saved files is
                    // searched instead.
                    const QString raiz = velk::MapeiaCaminho(arquivos.PathInu().trimmed().isEmpty()
                                                                 ? arquivos.PathSalvar()
                                                                 : arquivos.PathInu());
                    // Only this environment's proof of the sale's year: a
                    // homologation trial of the same number is no proof.
                    const QStringList provas = ProvasInutilizacao(
                        raiz, CNPJEmitente, DM->NFCe.Configuracoes().WebServices().Ambiente(),
                        AnoInutilizacao(l.DATA_VEN.startOfDay()), l.NFCE_SERIE, l.NFCE_NUM,
                        {102, 563});
                    // A range voided at once is one proof: copied once
                    // under its own name, for each of its numbers alike.
                    for (const QString& prova : provas)
                        Copia(prova, inutilizadas + u'/' + QFileInfo(prova).fileName());
                    // With no proof file found, a text note named by the key takes its place, so
                    // the accountant still sees why the number is missing from the sequence.
                    if (provas.isEmpty()) {
                        QFile txt(inutilizadas + u'/' + chave + QStringLiteral("-procInutNFe.txt"));
                        if (!txt.open(QIODevice::Append))
                            throw std::runtime_error(txt.errorString().toStdString());
                        // A text file for the accountant's Windows tools: ANSI.
                        txt.write(velk::ParaCp1252(
                            QStringLiteral("Sequência %1 inutilizada sem gerar NFC-e/XML\r\n")
                                .arg(l.NFCE_NUM)));
                    }
                });
                // Lets the window repaint and show the progress during a long month. It also lets
                // other events run, which is why the loop relies on local copies.
                QCoreApplication::processEvents();
            }
            // 8.
            pastaPDF.Restaura();
            // 9.
            if (!erros.isEmpty()) {
                // A single error is enough to abandon the package: the working folders are deleted
                // and nothing is zipped or mailed, so the accountant does not get an incomplete
                // month. A zip from an earlier run is not touched by this.
                DM->Status(QString());
                GravaLog(QStringLiteral("Pacote de XML do contador: ") + erros);
                MostraMensagem(QStringLiteral("Erro ao copiar XML(S), VERIFIQUE!\r\r") + erros,
                               CaptionGerenciamento(), erroKind);
                // The two subfolders go before the folder that contains them.
                ApagaPasta(canceladas);
                ApagaPasta(inutilizadas);
                ApagaPasta(pastaCopia);
                return;
            }
            // 10.
            DM->Status(QStringLiteral("Compactando arquivo(s) XML(s), aguarde..."));
            // CompactaPasta reports failure by its result and a text; throwing hands the text to
            // the outer handler, and the mail part is not reached.
            QString erroZip;
            if (!CompactaPasta(pastaCopia, pastaPacote, nomePacote, &erroZip))
                throw std::runtime_error(erroZip.toStdString());
            // 11.
            ApagaPasta(canceladas);
            ApagaPasta(inutilizadas);
            ApagaPasta(pastaCopia);
            DM->Status(QString());
        }
        // 12.
        if (QDir(pastaCopia).exists())
            ApagaPasta(pastaCopia);
        // 13. The package stays where it was made for a shop that cannot mail it.
        if (RecusaSemServidorEmail(QStringLiteral("\r\rPacote gravado em:\r") + arquivoPacote))
            return;
        // The accountant's address from the company record is only a proposal, and the user may
        // type another. Cancelling here, or answering No below, leaves the zip on disk for the
        // next attempt to reuse.
        const auto destino =
            PerguntaDestino(QStringLiteral("E-mail de destino:"), empresa.EMAIL_CONTADOR.trimmed());
        if (!destino)
            return;
        QMessageBox confirma(QMessageBox::Question, QStringLiteral("Enviar e-mail?"),
                             QStringLiteral("Confirma envio do(s) XML(s) para: ") + *destino +
                                 QStringLiteral("?"),
                             QMessageBox::Yes | QMessageBox::No);
        if (velk::ExecModal(confirma) != QMessageBox::Yes)
            return;
        // 14.
        DM->Status(QStringLiteral("Enviando e-mail para: ") + *destino +
                   QStringLiteral(", aguarde..."));
        // A handler of its own, so that a failed sending is reported as a mail error and not as a
        // copying error. The package is already complete, and a new attempt can send it without
        // building it again.
        try {
            // The clearing in here also removes a customer's address and files left from a single
            // receipt sent earlier through the same object.
            ConfiguraMail(QStringLiteral("VELK SISTEMAS"));
            velk::TFisMail& m = DM->Mail;
            m.AddAddress(*destino, *destino);
            m.AddReplyTo(UsuarioSMTP.trimmed());
            m.Subject = empresa.RAZAO_EMP + QStringLiteral(" (XML NFC-e CAIXA ") +
                        QString::number(CodCaixa) + u')';
            m.Body = PaginaHtml(
                QStringLiteral("h3"),
                {QStringLiteral("Olá, segue anexo XMLs da NFC-e da empresa: "), empresa.RAZAO_EMP,
                 QStringLiteral("CNPJ: ") + empresa.CNPJ_EMP,
                 QStringLiteral("CAIXA: ") + QString::number(CodCaixa),
                 QStringLiteral("PERÍODO: ") + textoIni + QStringLiteral(" à ") + textoFin + u'.',
                 QStringLiteral("Att.: VELK SISTEMAS")});
            // The plain-text alternative is just the package's name.
            m.AltBody = nomePacote;
            m.AddAttachment(arquivoPacote, nomePacote, velk::TFisMailDisposicao::Inline);
            m.Send();
            // 15.
            DM->Status(QString());
            MostraMensagem(QStringLiteral("XML(s) enviado(s) com sucesso para:\r\r") + *destino,
                           QStringLiteral("Gerenciamento de NFC-e"), info);
        } catch (const std::exception& e) {
            DM->Status(QString());
            GravaLog(QStringLiteral("Erro ao enviar e-mail do pacote de XML: ") +
                     QString::fromUtf8(e.what()));
            MostraMensagem(QStringLiteral("Erro ao enviar e-mail:\r\r") +
                               QString::fromUtf8(e.what()) + QStringLiteral("\rTente novamente!"),
                           CaptionGerenciamento(), erroKind);
        }
    } catch (const std::exception& e) {
        // Reached by errors outside the single receipts, such as reading the company or zipping.
        // If the build was under way, leaving its block has already destroyed pastaPDF, so the PDF
        // folder is back before this box opens.
        DM->Status(QString());
        GravaLog(QStringLiteral("Erro ao copiar XML do pacote: ") + QString::fromUtf8(e.what()));
        MostraMensagem(QStringLiteral("Erro ao copiar XML:\r\r") + QString::fromUtf8(e.what()) +
                           QStringLiteral("\rTente novamente!"),
                       CaptionGerenciamento(), erroKind);
    }
}
