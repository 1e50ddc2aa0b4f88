// The sale screen's show, settings, clock, message line and start-up job.
#include "UVendasCaixa.h"

#include "Func.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UCarrega.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UECF.h"
#include "ULog.h"
#include "UModal.h"
#include "UMultiThreadNew.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UTarefaInicialCaixa.h"
#include "UVendaAtual.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QShowEvent>
#include <QSqlQuery>
#include <QSqlRecord>

using velk::Currency;

namespace {

QString TextoErro(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// A NULL column, or one the query did not return, reads as an empty string and so counts as off.
// Trimming lets a padded "S  " still count as on; a lowercase "s" does not.
bool Flag(const QVariant& v) {
    return v.toString().trimmed() == u"S";
}

// "1271" -> "1.2.7.1"; dots already present stay single.
QString ComPontos(const QString& versao) {
    return VersaoComPontos(RetiraTexto(versao, QStringLiteral(".")));
}

// The entry this warning takes in the message rotation. ExibeAvisoNotasPendentes later looks for
// its trimmed text inside MensagemRodape to tell whether the footer is showing the warning, so the
// text put in the list and the text searched for must stay the same constant.
const QString AvisoPendente =
    QStringLiteral("                   Existe nota pendente de Autorização, clique aqui!   ");

} // namespace

void TFrmVendasCaixa::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Running FormShow then would clear the sale in progress through LimpaNovaVenda.
    if (!event->spontaneous())
        FormShow();
}

void TFrmVendasCaixa::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Qt sends ActivationChange both on gaining and on losing activation; isActiveWindow() lets
    // through just the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

// Prepares the screen in a fixed order: parameters before the sale is cleared, messages before the
// pending-receipt warning joins them, and the background picture before the steps that may open
// windows over it. Most steps catch their own database errors, so a failed read costs a label or a
// message and not the opening of the screen.
void TFrmVendasCaixa::FormShow() {
    // 1.
    NumeroNF = 0;
    const QDateTime agora = velk::Agora();
    ui.HoraData->setText(agora.toString(QStringLiteral("dd/MM/yy")) + QString(7, u' ') +
                         agora.toString(QStringLiteral("hh:mm:ss")));
    ui.MenGerente->clear();
    // Pads to three digits: till 7 shows as "007", while 1250 keeps its four digits.
    ui.LblCaixa->setText(QStringLiteral("%1").arg(CodCaixa, 3, 10, QChar(u'0')));
    ui.LblSerie->setText(QStringLiteral("%1").arg(SerieNFCe, 3, 10, QChar(u'0')));
    // 2.
    const QString banco = ComPontos(VersaoBanco);
    const QString programa = ComPontos(VersaoPrograma);
    // The dots are removed again for the comparison, so just the digits decide. Equal versions
    // show the program's alone; different ones show both, marked DB and APP, which makes a
    // database left at another version visible on the screen.
    ui.lbl_versao->setText(RetiraTexto(banco, QStringLiteral(".")) !=
                                   RetiraTexto(programa, QStringLiteral("."))
                               ? QStringLiteral("v ") + banco + QStringLiteral(" DB | v ") +
                                     programa + QStringLiteral(" APP")
                               : QStringLiteral("v ") + programa);
    // 3.
    BuscaParametros();
    // Clearing comes before the routine opened by name below. In the other order it would run over
    // whatever that routine had just brought into the sale.
    LimpaNovaVenda();
    if (Tag == 1 || Tag == 3)
        AbreJanela(QStringLiteral("AbreContaVenda"), Tag);
    // 4.
    Mensagens.clear();
    FIndiceMensagem = 0;
    // The list was just emptied, so the warning has no entry yet. An index kept from an earlier
    // show would make ExibeAvisoNotasPendentes remove one of the messages read below.
    FIndiceAviso = -1;
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT MENSAGEN FROM MENSAGENS ORDER BY COD"));
        while (q.next())
            Mensagens << q.value(0).toString().trimmed();
        // The cursor is closed before the commit, so that no open query outlives its transaction.
        // The other reads here follow the same order.
        q.finish();
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Mensagens: ") + TextoErro(e));
    }
    // value(0) gives an empty string when the table has no rows or the read failed, where indexing
    // would go out of range.
    MensagemRodape = QStringLiteral("   > ") + Mensagens.value(0) + QStringLiteral(" <     ");
    if (CertificadoVencido) {
        // The expiry text replaces the footer but is not added to Mensagens, so it holds the line
        // until TROCA_MENTimer brings the next message. The certificate icon is what stays after
        // that.
        MensagemRodape = QStringLiteral(
            "     > Certificado Digital Vencido!  Atualize o Certificado Digital! <     ");
        ui.img_certificado_status->show();
        ui.MenGerente->setStyleSheet(QStringLiteral("color: black;"));
    }
    ui.MenGerente->setText(MensagemRodape);
    // Both timers run from here on, and the question in VerificaNotasPendentes waits in an event
    // loop. Their handlers may therefore run before FormShow has finished, and need Mensagens and
    // both indexes already set.
    RecadoGerente.start();
    TROCA_MEN.start();
    // 5.
    const QString fundo = velk::MapeiaCaminho(DM->FundoCaixa);
    if (DM->FundoCaixa.isEmpty() || !QFileInfo::exists(fundo)) {
        ui.imgFundo->clear();
        GravaLog(QStringLiteral("Tema/Skin não encontrado: ") +
                 (DM->FundoCaixa.isEmpty() ? QStringLiteral("fundo.jpg") : fundo));
        MostraMensagem(QStringLiteral("Não foi possível caregar o Tema/Skin Padrão, reinstale o "
                                      "NFC-e para corrigir o problema!\r\rO NFC-e não pode "
                                      "continuar e será finalizado!"),
                       QStringLiteral("NFC-e ") + VersaoBanco, QStringLiteral("ERRO"));
        velk::FinalizaProcesso(0);
    }
    ui.imgFundo->setPixmap(QPixmap(fundo));
    // 6.
    MostraEmpresa();
    // 7.
    VerificaNotasPendentes();
    // 8.
    ExibeAvisoNotasPendentes();
    FechaCarrega();
    // 9.
    if (ConectadoVELK && DMVELK && DMVELK->Verifica_CNPJ()) {
        DM->VerificaEstoqueDia(0);
        DM->VerificaClientesDia(0);
    }
    // 10.
    ui.Img_sem_net->setVisible(!InternetAtiva.load());
    ui.Desco->setVisible(!ConectadoVELK);
    // 11.
    try {
        // The start-up job goes to the thread list so that the screen opens without waiting for
        // it. If it cannot be started, the exception is dropped and the cashier can still sell.
        ListaMultiThread.Start({&TFrmVendasCaixa::TarefaInicialCaixa});
    } catch (const std::exception&) {
    }
    // 12.
    if (AbreBuscaProdutoSempre)
        ui.LblCodigo->setText(QStringLiteral("Código/Descrição"));
    Timer1.start();
    ui.EdtCodBarra->setFocus();
}

// Reads the title and the sale settings in one transaction. With no PARAMETROS row the members
// keep the values they had; after an error the cashier is told and the screen carries on with
// whatever is set by then.
void TFrmVendasCaixa::BuscaParametros() {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        QSqlQuery e =
            ExecutaSql(db, QStringLiteral("SELECT RAZAO_EMP FROM EMPRESA WHERE COD_EMP = :C"),
                       {{"C", CodEmpresa}});
        if (e.next())
            ui.Titulo->setText(QStringLiteral("PDV [ ") + e.value(0).toString().trimmed() +
                               QStringLiteral(" ]"));
        e.finish();
        QSqlQuery q = ExecutaSql(
            db,
            QStringLiteral("SELECT DESCONTO_ITEM_VENDA, DESCONTO_MAXIMO_VENDA, "
                           "TAMANHO_CODIGO_BALANCA, QUANT_MAXIMA_VENDAS, VALOR_MAXIMO_VENDAS, "
                           "PRECO_PESO_BALANCA, INICIAR_VENDAS_FORMA_PAGAMENTO, CONSULTAR_PRODUTO, "
                           "SAIDAS_ESTOQUE_NEGATIVO FROM PARAMETROS WHERE COD_EMP = :C"),
            {{"C", CodEmpresa}});
        if (q.next()) {
            // The values are taken by position, so the indexes 0 to 8 below must follow the order
            // of the columns in the SELECT. A new column is best added at the end.
            const QSqlRecord r = q.record();
            DescontoItemVendaAtivo = Flag(r.value(0));
            DescontoMaximoVenda = ValorMonetario(r.value(1));
            // Just NULL becomes 4; a stored 0 stays 0.
            TamanhoCodigoBalanca = r.value(2).isNull() ? 4 : r.value(2).toInt();
            QuantMaximaVendas = ValorMonetario(r.value(3));
            ValorMaximoVendas = ValorMonetario(r.value(4));
            PrecoPesoBalanca = r.value(5).toInt();
            IniciarVendasFormaPagamento = Flag(r.value(6));
            ConsultarProduto = Flag(r.value(7));
            VendeEstoqueNegativo = Flag(r.value(8));
        }
        q.finish();
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao Buscar os Parâmetros: ") + TextoErro(e));
        ShowMessage(QStringLiteral("Erro ao Buscar os Parâmetros"));
    }
}

void TFrmVendasCaixa::MostraEmpresa() {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        QSqlQuery p = ExecutaSql(
            db, QStringLiteral("SELECT NFCE_AMBIENTE FROM PARAMETROS WHERE COD_EMP = :C"),
            {{"C", CodEmpresa}});
        // The label shows for value 2 alone. When the company has no row, next() is false and the
        // label is hidden without reading a value.
        ui.lbl_ambiente->setVisible(p.next() && p.value(0).toInt() == 2);
        p.finish();
        QSqlQuery e = ExecutaSql(
            db, QStringLiteral("SELECT RAZAO_EMP, FANTASIA_EMP FROM EMPRESA WHERE COD_EMP = :C"),
            {{"C", CodEmpresa}});
        if (e.next()) {
            const QString fantasia = e.value(1).toString().trimmed();
            // The trade name is preferred; the registered name stands in when the trade name is
            // NULL or blank.
            const QString nome = fantasia.isEmpty() ? e.value(0).toString().trimmed() : fantasia;
            ui.lbl_razao_emp->setText(nome);
            QFont fonte = ui.lbl_razao_emp->font();
            if (nome.size() > 35)
                fonte.setPointSizeF(fonte.pointSizeF() - 1);
            ui.lbl_razao_emp->setFont(fonte);
        }
        e.finish();
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Empresa da tela de vendas: ") + TextoErro(e));
    }
}

// Counts without looking at CANCELADA_VEN, so sales given up count too: two awaiting authorisation
// and one given up make 3. It catches nothing; a database error goes to the caller,
// ExibeAvisoNotasPendentes.
int TFrmVendasCaixa::ContaNotasPendentes() {
    QSqlDatabase db = DM->IBDatabase.Banco();
    auto t = NovaTransacao(db);
    QSqlQuery q =
        ExecutaSql(db, QStringLiteral("SELECT COUNT(COD_VEN) FROM VENDAS WHERE OFFLINE = 1 "
                                      "AND NFCE_PROTOCOLO IS NULL AND NFCE_CANCELADA = "
                                      "'N'"));
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    t->Commit();
    return n;
}

namespace {

// The receipts the start's question names: those pending authorisation, and
// the numbers of the sales given up that wait for their voiding.
struct TNotasPendentes {
    int Autorizacao = 0;
    QStringList Desistidas;
};

// Applies the same filter as ContaNotasPendentes but splits the rows by CANCELADA_VEN, where NULL
// counts as 0 and so as awaiting authorisation. The transaction is over before the question is
// shown, so nothing stays open while the cashier thinks.
TNotasPendentes LeNotasPendentes() {
    TNotasPendentes r;
    QSqlDatabase db = DM->IBDatabase.Banco();
    auto t = NovaTransacao(db);
    QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT NFCE_NUM, COALESCE(CANCELADA_VEN, 0) FROM "
                                                "VENDAS WHERE OFFLINE = 1 AND NFCE_PROTOCOLO IS "
                                                "NULL AND NFCE_CANCELADA = 'N' ORDER BY NFCE_NUM"));
    while (q.next()) {
        if (q.value(1).toInt() == 1)
            r.Desistidas << q.value(0).toString();
        else
            ++r.Autorizacao;
    }
    q.finish();
    t->Commit();
    return r;
}

} // namespace

// Asks about the pending receipts and, when the answer is no and InutilizarNFCeAuto is on, voids
// the old numbers. Answering yes opens the manager window and skips the automatic voiding for this
// pass. An error is logged and not passed on, so FormShow continues.
void TFrmVendasCaixa::VerificaNotasPendentes() {
    try {
        const TNotasPendentes notas = LeNotasPendentes();
        if (notas.Autorizacao <= 0 && notas.Desistidas.isEmpty())
            return;
        QString inicio;
        if (notas.Autorizacao > 0)
            inicio = QStringLiteral("Existe(m) %1 nota(s) pendente(s) de autorização!\r\r")
                         .arg(notas.Autorizacao) +
                     (InutilizarNFCeAuto
                          ? QStringLiteral("Após 7 DIAS serão inutilizadas automaticamente!\r")
                          : QStringLiteral("Atenção ao prazo de 7 DIAS para autorização de notas "
                                           "emitidas em contingência!\r\r"));
        // A number given up was never a receipt: it waits only for its voiding.
        if (!notas.Desistidas.isEmpty())
            inicio += QStringLiteral("NFC-e não emitida(s), aguardando inutilização: ") +
                      notas.Desistidas.join(QStringLiteral(", ")) + QStringLiteral("\r\r");
        const QString confaz = QStringLiteral("CONFAZ - AJUSTE SINIEF 19/16, DE 9 DE DEZEMBRO DE "
                                              "2016.\r\rDeseja verificar agora?");
        AvisoNotasPendentes = inicio + confaz;
        QMessageBox caixa(QMessageBox::Question, QStringLiteral("Notas pendentes"),
                          AvisoNotasPendentes, QMessageBox::Yes | QMessageBox::No);
        if (velk::ExecModal(caixa) == QMessageBox::Yes) {
            AbreJanela(QStringLiteral("TFrmGerenciador"));
            return;
        }
        if (!InutilizarNFCeAuto)
            return;
        struct Pendente {
            int venda, numero, serie;
            QDate data;
        };
        // The rows are copied out and the transaction ended within the block below, so the voiding
        // loop, which may take long and can fail halfway, runs with no cursor of this read open.
        QList<Pendente> pendentes;
        {
            QSqlDatabase db = DM->IBDatabase.Banco();
            auto t = NovaTransacao(db);
            // Narrower than the filter behind the question: a row with an NFCE_CSTAT other than 0
            // is announced there but not voided here.
            QSqlQuery q = ExecutaSql(
                db, QStringLiteral("SELECT COD_VEN, NFCE_NUM, NFCE_SERIE, DATA_VEN FROM VENDAS "
                                   "WHERE OFFLINE = 1 AND NFCE_PROTOCOLO IS NULL AND "
                                   "(NFCE_CSTAT = 0 OR NFCE_CSTAT IS NULL) AND NFCE_CANCELADA = "
                                   "'N' ORDER BY NFCE_NUM"));
            while (q.next())
                pendentes.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                                  q.value(3).toDate()});
            q.finish();
            t->Commit();
        }
        if (pendentes.isEmpty())
            return;
        // Set up once for the whole list, and not at all when there is nothing to void.
        DM->ConfiguraNFCe();
        // With today at 20 March the limit is 12 March. A sale of 12 March is skipped by the
        // comparison below, one of 11 March is voided: a dated sale must be at least nine days
        // old.
        const QDate limite = velk::Hoje().addDays(-8);
        // Each number on its own: one the authority refuses (or cannot
        // answer) keeps its sale pending and the pass goes on; what was not
        // voided is said once at the end.
        QStringList naoInutilizadas;
        for (const Pendente& p : pendentes) {
            if (limite <= p.data)
                continue;
            try {
                ChamaInutilizarNFCe(p.venda, p.numero, p.data,
                                    QStringLiteral("Número da NFC-e não utilizado"), p.serie,
                                    p.numero);
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("Inutilização automática da NFC-e %1: ").arg(p.numero) +
                         TextoErro(e));
                naoInutilizadas << QStringLiteral("NFC-e %1: %2").arg(p.numero).arg(TextoErro(e));
            }
        }
        if (!naoInutilizadas.isEmpty())
            MostraMensagem(QStringLiteral("NFC-e não inutilizada(s):\r\r") +
                               naoInutilizadas.join(QStringLiteral("\r")),
                           TituloVELK(), QStringLiteral("INFO"));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Notas pendentes: ") + TextoErro(e));
    }
}

void TFrmVendasCaixa::ExibeAvisoNotasPendentes() {
    try {
        // The count comes before any change, so a failed read leaves the rotation and the footer
        // as they were.
        const int n = ContaNotasPendentes();
        AvisoNotasPendentes.clear();
        // One entry of the rotation belongs to the warning: the call every
        // minute replaces it instead of adding another.
        if (FIndiceAviso >= 0 && FIndiceAviso < Mensagens.size())
            Mensagens.removeAt(FIndiceAviso);
        // An entry is added even with nothing pending, as an empty string, so the warning's place
        // is the last one and the messages before it keep their indexes. With three messages it
        // sits at 3; the next call removes index 3 and adds it there again.
        Mensagens.append(n > 0 ? AvisoPendente : QString());
        FIndiceAviso = Mensagens.size() - 1;
        if (n > 0) {
            // Just the label changes here. MensagemRodape keeps the message of the moment, ready
            // to be shown again once nothing is pending.
            ui.MenGerente->setText(QStringLiteral("                   Existe nota pendente de "
                                                  "Autorização, clique aqui!      "));
            return;
        }
        // The rotation may have just taken the notice as its message: with
        // nothing pending it gives way to the first message.
        if (MensagemRodape.contains(AvisoPendente.trimmed()))
            MensagemRodape = QStringLiteral("    ") + Mensagens.value(0) + QStringLiteral("      ");
        ui.MenGerente->setText(MensagemRodape);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Aviso de notas pendentes: ") + TextoErro(e));
    }
}

void TFrmVendasCaixa::FormActivate() {
    if (FAtivado)
        return;
    // Set before any window opens: closing the version note activates this screen again, and the
    // handler would otherwise run a second time.
    FAtivado = true;
    if (!ExibeNotaVersao)
        return;
    ExibeNotaVersao = false;
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        ExecutaSql(
            db, QStringLiteral("UPDATE PARAMETROS SET EXIBE_NOTA_VERSAO = 'N' WHERE COD_EMP = :C"),
            {{"C", CodEmpresa}});
        t->Commit();
    } catch (const std::exception& e) {
        // A failed update does not hold back the note; the stored flag simply keeps its value.
        GravaLog(QStringLiteral("Nota da versão: ") + TextoErro(e));
    }
    AbreJanela(QStringLiteral("TFrmNotaVersao"));
}

void TFrmVendasCaixa::mos() {
    const QDateTime agora = velk::Agora();
    ui.HoraData->setText(agora.toString(QStringLiteral("dd/MM/yy")) + QString(7, u' ') +
                         agora.toString(QStringLiteral("hh:mm:ss")));
    // The fifteenth call starts the check and restarts the count. It runs as a job so that a slow
    // network does not freeze the screen; the icon below shows the state known so far, and a later
    // call picks up the new one.
    if (++FContaInternet >= 15) {
        FContaInternet = 0;
        try {
            ListaMultiThread.Start({&TFrmVendasCaixa::TarefaVerificaInternet});
        } catch (const std::exception&) {
        }
    }
    ui.Img_sem_net->setVisible(!InternetAtiva.load());
    if (++FContaVELK >= 200) {
        FContaVELK = 0;
        // A null DMVELK counts as not connected and takes the other branch, which also calls
        // VerificaRetaguarda.
        if (DMVELK && DMVELK->ConexaoVELK())
            ui.Desco->hide();
        else {
            ui.Desco->show();
            VerificaRetaguarda();
        }
    }
    // Runs on each call, after the periodic test, so ConectadoVELK has the last word on this
    // indicator.
    ui.Desco->setVisible(!ConectadoVELK);
    ui.Img_rec_xml->setVisible(RecuperaXML);
    ui.lbl_rec_xml->setVisible(RecuperaXML);
    ui.Image->setVisible(!RecuperaXML);
}

// Scrolls the footer by moving its first character to the end: "ABC " becomes "BC A". The spaces
// around the messages keep the end of the text apart from its beginning as it goes round. An empty
// text is left alone, since at(0) needs a character.
void TFrmVendasCaixa::RecadoGerenteTimer() {
    const QString t = ui.MenGerente->text();
    if (!t.isEmpty())
        ui.MenGerente->setText(t.mid(1) + t.at(0));
}

void TFrmVendasCaixa::TROCA_MENTimer() {
    RecadoGerente.stop();
    // Wraps to the first entry after the last: with four entries the index goes 0, 1, 2, 3, 0. An
    // empty list gives 0, and value() then returns an empty string.
    FIndiceMensagem = FIndiceMensagem + 1 >= Mensagens.size() ? 0 : FIndiceMensagem + 1;
    MensagemRodape =
        QStringLiteral("    ") + Mensagens.value(FIndiceMensagem) + QStringLiteral("      ");
    ui.MenGerente->setText(MensagemRodape);
    RecadoGerente.start();
    // Comes after the new message is in MensagemRodape, because it checks that text for a warning
    // that no longer applies and may replace it. While receipts are pending it covers the message
    // just chosen with the warning.
    ExibeAvisoNotasPendentes();
}

void TFrmVendasCaixa::TarefaVerificaInternet() {
    VerificaInternet();
}

void TFrmVendasCaixa::TarefaInicialCaixa() {
    // The callback receives the progress text of the job. A text is shown together with the
    // synchronisation image; an empty one clears the text and hides the image, which makes it the
    // way to signal the end.
    ExecutaTarefaInicialCaixa([](const QString& texto) {
        StatusSincTelaVenda(texto);
        ImagemSincTelaVenda(!texto.isEmpty());
    });
}
