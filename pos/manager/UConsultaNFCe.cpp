// The manager's consultations of the tax authority: the batch over the
// pending receipts of the list (with the automatic voiding of old numbers),
// one receipt with the repair of its row and file, and the support user's
// protocol update of the files of a period.
#include "UConsultaNFCe.h"
#include "Func.h"
#include "UBanco.h"
#include "UDM.h"
#include "UDialog.h"
#include "UFimVenda.h"
#include "UFisChaveAcesso.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSInutilizacao.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "UGerenciador.h"
#include "ULog.h"
#include "UModal.h"
#include "URelogio.h"
#include "UStatus.h"
#include "UVendaAtual.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QSqlQuery>

namespace {

const QString kCaptionVELK = QStringLiteral("VELK NFC-e");

// Anything but Yes counts as a refusal. With naoPadrao the No button is the default, so a stray
// Enter does not agree to the question.
bool Pergunta(const QString& texto, const QString& titulo, bool naoPadrao = false) {
    QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No);
    if (naoPadrao)
        caixa.setDefaultButton(QMessageBox::No);
    return velk::ExecModal(caixa) == QMessageBox::Yes;
}

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// What the last consultation answered.
struct TResposta {
    int cStat = 0;
    QString Motivo;    // trimmed, at most 500 characters
    QString Protocolo; // of the present state: the cancellation's when cancelled
    QDateTime DhRecbto;
    QString Autorizacao; // the authorisation's protocol, whatever the state
};

// Returns copies, because the component holds only its latest consultation: a caller can keep the
// first answer while it asks again by another key. Must be called after Consultar and before the
// next one.
TResposta Resposta() {
    const velk::TNFeConsulta& c = DM->NFCe.WebServices().Consulta();
    return {c.cStat(), c.XMotivo().trimmed().left(500), c.Protocolo(), c.DhRecbto(),
            c.protNFe().nProt};
}

// A first issue the start kept as the end of the program left it because it
// could not ask the authority about its key (no protocol, no status): it may
// stand authorised, so the pending consultation asks about it too.
bool MantidaSemConsulta(const TLinhaNFce& l) {
    return l.OFFLINE == 0 && l.NFCE_NUM > 0 && l.NFCE_PROTOCOLO.trimmed().isEmpty() &&
           l.NFCE_STATUS.trimmed().isEmpty() && l.NFCE_CANCELADA != QLatin1String("S") &&
           !l.CHAVE_NFCE.trimmed().isEmpty();
}

// This test and the three after it leave the reading of the code to SituacaoDaConsulta, so the
// batch and the single consultation cannot classify the same answer differently.
bool Autorizada(int cStat) {
    return SituacaoDaConsulta(cStat) == TSituacaoNFCe::Autorizada;
}

bool Cancelada(int cStat) {
    return SituacaoDaConsulta(cStat) == TSituacaoNFCe::Cancelada;
}

bool OutraChave(int cStat) {
    return SituacaoDaConsulta(cStat) == TSituacaoNFCe::OutraChave;
}

bool Desconhecida(int cStat) {
    return SituacaoDaConsulta(cStat) == TSituacaoNFCe::Desconhecida;
}

// The answer as the sale keeps it.
TRespostaNFCe Registro(const TResposta& r) {
    return {r.cStat, r.Motivo, r.DhRecbto};
}

// A cancellation reads 101 whatever answer reported it.
TRespostaNFCe RegistroCancelamento(const TResposta& r) {
    return {101, r.Motivo, r.DhRecbto};
}

// The receipt file loaded alone into the component's list, then consulted.
void ConsultaArquivo(const QString& arquivo) {
    // The list must hold this receipt alone, since XMLCarregado reads the first item.
    DM->NFCe.NotasFiscais().Clear();
    DM->NFCe.NotasFiscais().LoadFromFile(arquivo);
    DM->NFCe.Consultar();
}

// Empty when no file is loaded; GravaXML then leaves the stored document as it is.
QByteArray XMLCarregado() {
    return DM->NFCe.NotasFiscais().Count() > 0 ? DM->NFCe.NotasFiscais().Items(0).XMLOriginal()
                                               : QByteArray();
}

} // namespace

// ---- Statements (in the caller's transaction; keyed by sale and company) -------------------

void ConsultaNFCe::TrocaChave(const QSqlDatabase& db, int codVen, const QString& chave) {
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET CHAVE_NFCE=:CHAVE WHERE COD_VEN=:COD_VEN AND "
                              "COD_EMP=:COD_EMP"),
               {{"CHAVE", chave}, {"COD_VEN", codVen}, {"COD_EMP", CodEmpresa}});
}

void ConsultaNFCe::GravaXML(const QSqlDatabase& db, int codVen, const QByteArray& xml) {
    // An empty document would wipe the one already stored.
    if (xml.isEmpty())
        return;
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET ARQ_XML=:XML WHERE COD_VEN=:COD_VEN AND "
                              "COD_EMP=:COD_EMP"),
               {{"XML", QString::fromUtf8(xml)}, {"COD_VEN", codVen}, {"COD_EMP", CodEmpresa}});
}

// Takes the key the authority names in its reason text and returns it only when it proves to be
// this sale's own receipt; any failed check gives nullopt. The caller passes the issuer's CNPJ,
// series and number, against which the key is compared.
std::optional<QString> ConsultaNFCe::ChaveDoMotivo562(const QString& motivo, const QString& cnpj,
                                                      int serie, int numero) {
    const qsizetype i = motivo.indexOf(QStringLiteral("NF-e"));
    if (i < 0)
        return std::nullopt;
    // The key is read from the 44 characters right after the marker: found at index 10, it spans
    // 14 to 57. A text that was cut short, or that has a blank inside the span's ends, leaves
    // fewer than 44 after trimming and is refused.
    const QString chave = motivo.mid(i + 4, 44).trimmed();
    if (chave.size() != 44 || SomenteNumeros(chave) != chave)
        return std::nullopt;
    // The last digit must be the check digit of the 43 before it, which catches a garbled key.
    int digito = 0;
    if (!velk::CalcularDigitoChave(chave.left(43), digito) || digito != chave.right(1).toInt())
        return std::nullopt;
    // Counting from 0, the key holds the CNPJ at 6 to 19, the model at 20 and 21 (65 is the
    // consumer receipt), the series at 22 to 24 and the number at 25 to 33. toInt drops the
    // leading zeros, so "001" matches series 1 and "000000123" number 123.
    if (chave.mid(6, 14) != SomenteNumeros(cnpj) || chave.mid(20, 2) != QLatin1String("65") ||
        chave.mid(22, 3).toInt() != serie || chave.mid(25, 9).toInt() != numero)
        return std::nullopt;
    return chave;
}

// ---- The manager's handlers -----------------------------------------------------------------

namespace {

// The receipt's file: first by the authorisation time and the key as
// stored, then by the sale date and the key trimmed (the second is where a
// rebuilt file goes).
struct TArquivosNota {
    QString Primeiro, Segundo;
    // The first name wins when both files exist. An empty result tells the caller that the file
    // has to be rebuilt.
    QString Existente() const {
        return QFile::exists(Primeiro) ? Primeiro : (QFile::exists(Segundo) ? Segundo : QString());
    }
};

// The two names differ through the date passed: a sale of 31/01 authorised on 01/02 is looked for
// under the authorisation's time first, then under midnight of 31/01.
TArquivosNota ArquivosNota(const TLinhaNFce& l) {
    return {TFrmGerenciador::ArquivoNFe(l.NFCE_DATA_AUT, l.CHAVE_NFCE),
            TFrmGerenciador::ArquivoNFe(l.DATA_VEN.startOfDay(), l.CHAVE_NFCE)};
}

// A 562 key that fails the checks is not written: it would point the sale
// at another company's or another number's receipt.
std::optional<QString> Chave562(const TResposta& r, const TLinhaNFce& l) {
    const auto chave =
        ConsultaNFCe::ChaveDoMotivo562(r.Motivo, CNPJEmitente, l.NFCE_SERIE, l.NFCE_NUM);
    // The refusal is only logged; callers then go on as if no other key had been named.
    if (!chave)
        GravaLog(QStringLiteral("Consulta da NFC-e %1: chave de 562 recusada (%2)")
                     .arg(l.NFCE_NUM)
                     .arg(r.Motivo));
    return chave;
}

} // namespace

// Consults one by one the listed rows that are offline or were kept unasked, gathers a line for
// each one not settled, and shows them together at the end. EmissaoSilenciosa, CancelaComunicacao
// and InutilizarNFCeAuto are shared with other code, so the method sets them before the loop and
// puts back those it turned on.
void TFrmGerenciador::cmd_consultar_pendentesClick() {
    // 1.
    if (QNFce.rowCount() == 0) {
        MostraMensagem(QStringLiteral("Nenhuma nota encontrada para consulta!"), kCaptionVELK,
                       QStringLiteral("INFO"));
        return;
    }
    // 2.
    EmissaoSilenciosa = true;
    // A request left over from an earlier run would end this one after its first row.
    CancelaComunicacao = false;
    // 3.
    bool desligaAoFim = false;
    // Asked only while automatic voiding is off. A yes holds for this batch alone, which
    // desligaAoFim remembers; a setting that was already on stays on afterwards. No is the default
    // because voiding a number is final.
    if (!InutilizarNFCeAuto &&
        Pergunta(QStringLiteral("Deseja INUTILIZAR AUTOMATICAMENTE notas em contingência a mais "
                                "de 7 dias?"),
                 QStringLiteral("Inutilização automatica"), true)) {
        InutilizarNFCeAuto = true;
        desligaAoFim = true;
    }
    // 4. The rows are copied: the list stays as it was while the batch runs.
    const QList<TLinhaNFce> linhas = QNFce.Linhas();
    QStringList naoAutorizadas;
    for (const TLinhaNFce& l : linhas) {
        // An empty answer means the receipt is settled or could not be asked about, and it is left
        // out of the closing message.
        if (l.OFFLINE == 1 || MantidaSemConsulta(l))
            if (const QString resposta = EnvioConsultaNFCe(l); !resposta.isEmpty())
                naoAutorizadas << resposta;
        // Lets the windows repaint and the user's click on cancel arrive; without it
        // CancelaComunicacao could not change between two rows that need no waiting.
        QCoreApplication::processEvents();
        // The status window may be absent, so it is asked for anew on each pass and tested for
        // null.
        if (TfrmStatus* s = DM->JanelaStatus())
            s->lblCancelar()->setVisible(true);
        // Tested between receipts, so a cancelled batch still finishes the one in hand. The rows
        // not reached are not named in the message.
        if (CancelaComunicacao)
            break;
    }
    // EnvioConsultaNFCe turns its exceptions into text, so a failing receipt does not skip these
    // resets.
    if (desligaAoFim)
        InutilizarNFCeAuto = false;
    // 5.
    if (TfrmStatus* s = DM->JanelaStatus())
        s->lblCancelar()->setVisible(false);
    EmissaoSilenciosa = false;
    // The receipts still not authorised, each by the authority's answer.
    QString texto = QStringLiteral("Todas as notas elegíveis consultadas!");
    if (!naoAutorizadas.isEmpty())
        texto += QStringLiteral("\r\rNota(s) não autorizada(s):\r") +
                 naoAutorizadas.join(QStringLiteral("\r"));
    MostraMensagem(texto, kCaptionVELK, QStringLiteral("INFO"));
    BtnOkClick();
}

// Passes a copy of the current row, so that the values stay as read should the list be reloaded
// meanwhile. Without a current row nothing happens, and the answer's text is dropped.
void TFrmGerenciador::EnvioConsultaNFCe() {
    if (const TLinhaNFce* l = Atual())
        EnvioConsultaNFCe(TLinhaNFce(*l));
}

// Asks the authority about one receipt and brings the sale into line with the answer. Returns an
// empty text when the sale ends authorised or cancelled, or when there is nothing to ask;
// otherwise a line naming the receipt and the reason, used by the batch. Exceptions do not leave
// it: they come back as such a line.
QString TFrmGerenciador::EnvioConsultaNFCe(const TLinhaNFce& l) {
    // 1.
    if (l.NFCE_CANCELADA == QLatin1String("S") || l.CHAVE_NFCE.trimmed().isEmpty())
        return {};
    try {
        // 2.
        DM->ConfiguraNFCe();
        const TArquivosNota arquivos = ArquivosNota(l);
        QString arquivo = arquivos.Existente();
        // 3.
        if (arquivo.isEmpty()) {
            // Tells the emission where the rebuilt file goes. It is shared state and is cleared
            // right after the call, and in the handler below when the call throws.
            ArquivoXMLRecuperar = arquivos.Segundo;
            ChamaEmiteNFCe(l.COD_VEN, true);
            ArquivoXMLRecuperar.clear();
            // The rebuild is judged by whether the file is there, not by the call itself.
            if (!QFile::exists(arquivos.Segundo))
                return QStringLiteral("NFC-e %1: XML não recuperado").arg(l.NFCE_NUM);
            arquivo = arquivos.Segundo;
        }
        // 4.
        ConsultaArquivo(arquivo);
        const TResposta r = Resposta();
        const QSqlDatabase db = DM->IBDatabase.Banco();
        // 5.
        if (Autorizada(r.cStat)) {
            // The transaction starts only once the authority has answered, so none is held open
            // during the wait.
            TTransacao t(db);
            VendaAutorizada(db, l.COD_VEN, Registro(r), r.Protocolo, XMLCarregado());
            t.Commit();
            // After the commit, so that a failing copy cannot undo the recorded authorisation.
            if (CopiaXMLClienteAtivo)
                DM->CopiaXMLCliente(l.COD_VEN);
            return {};
        }
        // 6.
        if (Cancelada(r.cStat)) {
            // No XML is handed over here. For a cancelled receipt r.Protocolo is the
            // cancellation's, so the authorisation's own protocol is passed apart.
            TTransacao t(db);
            VendaCancelada(db, l.COD_VEN, RegistroCancelamento(r), {}, false, r.Autorizacao);
            t.Commit();
            return {};
        }
        // 7.1
        if (OutraChave(r.cStat)) {
            if (const auto chave = Chave562(r, l)) {
                {
                    // The new key is committed on its own before the second question, so it is
                    // kept even if that question gets no answer.
                    TTransacao t(db);
                    ConsultaNFCe::TrocaChave(db, l.COD_VEN, *chave);
                    t.Commit();
                }
                try {
                    DM->NFCe.Consultar(*chave);
                    const TResposta r2 = Resposta();
                    // Only an authorised second answer settles the sale here. With any other, or
                    // with none, the method goes on below and reports the first answer.
                    if (Autorizada(r2.cStat)) {
                        TTransacao t(db);
                        VendaAutorizada(db, l.COD_VEN, Registro(r2), r2.Protocolo);
                        t.Commit();
                        if (CopiaXMLClienteAtivo)
                            DM->CopiaXMLCliente(l.COD_VEN);
                        return {};
                    }
                } catch (const std::exception& e) {
                    GravaLog(QStringLiteral("Consulta da NFC-e %1 pela chave %2: %3")
                                 .arg(l.NFCE_NUM)
                                 .arg(*chave, Texto(e)));
                }
            }
        }
        // Built from the first consultation before any voiding, which only adds its own outcome to
        // this text.
        const QString resposta =
            QStringLiteral("NFC-e %1: %2 - %3").arg(l.NFCE_NUM).arg(r.cStat).arg(r.Motivo);
        // 7.2 The voiding's own outcome is named apart from the
        //     consultation's: a refusal is an answer of the authority.
        if (l.DATA_VEN < velk::Hoje().addDays(-8) && InutilizarNFCeAuto) {
            try {
                ChamaInutilizarNFCe(l.COD_VEN, l.NFCE_NUM, l.DATA_VEN,
                                    QStringLiteral("Número da NFC-e não utilizado"), l.NFCE_SERIE,
                                    l.NFCE_NUM);
            } catch (const std::exception& e) {
                // The component still holds the voiding's result after the exception: a code other
                // than 0 is reported as the authority's refusal, 0 as no answer.
                const velk::TNFeInutilizacao& inut = DM->NFCe.WebServices().Inutilizacao();
                GravaLog(QStringLiteral("Inutilização da NFC-e pendente %1: %2")
                             .arg(l.NFCE_NUM)
                             .arg(Texto(e)));
                if (inut.cStat() != 0)
                    return resposta + QStringLiteral("; inutilização recusada: %1 - %2")
                                          .arg(inut.cStat())
                                          .arg(inut.xMotivo().trimmed());
                return resposta + QStringLiteral("; inutilização sem resposta (%1)").arg(Texto(e));
            }
        }
        // Also reached after a successful voiding: the batch still lists the receipt, with what
        // the consultation said.
        return resposta;
    } catch (const std::exception& e) {
        ArquivoXMLRecuperar.clear();
        GravaLog(QStringLiteral("Consulta da NFC-e pendente %1: %2").arg(l.NFCE_NUM).arg(Texto(e)));
        return QStringLiteral("NFC-e %1: sem resposta (%2)").arg(l.NFCE_NUM).arg(Texto(e));
    }
}

// Consults the current row with messages at each step. Unlike the batch, it writes everything in
// one transaction, keeps the second answer in place of the first, and leaves copying and printing
// until after the commit.
void TFrmGerenciador::cmd_consultar_nfceClick() {
    const QString info = QStringLiteral("INFO");
    const TLinhaNFce* atual = Atual();
    // 1.
    if (!atual) {
        MostraMensagem(QStringLiteral("Nenhuma nota selecionada!"), kCaptionVELK, info);
        return;
    }
    // 2.
    if (!SaiDoRecuperaXMLParaConsultar())
        return;
    // A copy, because the row is read again further down and the pointer may then no longer hold.
    TLinhaNFce l = *atual;
    // 3.
    if (l.NFCE_CSTAT == 102 || l.NFCE_CSTAT == 206 || l.NFCE_CSTAT == 256 || l.NFCE_CSTAT == 563) {
        MostraMensagem(QStringLiteral("NFC-e já Inutilizada!"), kCaptionVELK, info);
        return;
    }
    if (l.CHAVE_NFCE.trimmed().isEmpty()) {
        MostraMensagem(QStringLiteral("Nota sem Chave de Acesso!"), kCaptionVELK, info);
        return;
    }
    try {
        // 4.
        DM->ConfiguraNFCe();
        const TArquivosNota arquivos = ArquivosNota(l);
        QString arquivo = arquivos.Existente();
        // 5.
        if (arquivo.isEmpty()) {
            MostraMensagem(
                QStringLiteral("XML não encontrado!\r\n") + arquivos.Primeiro +
                    QStringLiteral("\r\rSerá executado a tentativa de recuperar o XML pela Chave "
                                   "de Acesso!\r\rATENÇÃO: XML Recuperado não contém Protocolo "
                                   "de Autorização gravado em seu conteúdo!"),
                TituloVELK(), info);
            // Stays set until the end of the method, unlike in the batch: step 6.1 reads it to
            // know that the file was rebuilt and has to be printed again. Clearing it right after
            // the call would lose the reprint.
            ArquivoXMLRecuperar = arquivos.Segundo;
            ChamaEmiteNFCe(l.COD_VEN, true);
            // The emission may have changed the row, and the tests below on its protocol, status
            // and return text need the present values. If no row is current after the reading, the
            // earlier copy serves.
            AtualizaLinhaAtual();
            if (const TLinhaNFce* relida = Atual())
                l = *relida;
            arquivo = arquivos.Segundo;
        }
        // 6.
        ConsultaArquivo(arquivo);
        // Not const: a second consultation by another key replaces it, and step 6.4 and the final
        // message then speak of the newer answer.
        TResposta r = Resposta();
        const QSqlDatabase db = DM->IBDatabase.Banco();
        // Set inside the transaction and acted on after it.
        bool copia = false, reimprime = false, retomada = false;
        {
            // If anything below throws, Commit is not reached, so a new key is not kept without
            // the outcome of the question asked with it.
            TTransacao t(db);
            // The branches exclude each other. A 526 counts as a cancellation only when the row
            // already holds the text of an accepted one; the sale is then recorded with 101, that
            // stored text and no date, instead of the answer's own.
            if (Autorizada(r.cStat)) {
                // 6.1
                retomada = VendaAutorizada(db, l.COD_VEN, Registro(r), r.Protocolo, XMLCarregado());
                copia = CopiaXMLClienteAtivo;
                reimprime = !ArquivoXMLRecuperar.isEmpty();
            } else if (Cancelada(r.cStat) ||
                       (r.cStat == 526 && l.NFCE_RETORNO.trimmed() ==
                                              QLatin1String("Cancelamento de NF-e homologado"))) {
                // 6.2
                VendaCancelada(db, l.COD_VEN,
                               r.cStat == 526
                                   ? TRespostaNFCe{101, l.NFCE_RETORNO.trimmed(), std::nullopt}
                                   : RegistroCancelamento(r),
                               XMLCarregado(), false, r.Autorizacao);
            } else if (OutraChave(r.cStat)) {
                // 6.3
                if (const auto chave = Chave562(r, l)) {
                    // The key and the second answer belong to the same transaction, which stays
                    // open while the authority is asked. A 217 to the second question goes on to
                    // step 6.4.
                    ConsultaNFCe::TrocaChave(db, l.COD_VEN, *chave);
                    DM->NFCe.Consultar(*chave);
                    r = Resposta();
                    if (Autorizada(r.cStat)) {
                        retomada = VendaAutorizada(db, l.COD_VEN, Registro(r), r.Protocolo);
                        // Has its own handler so that a file that cannot be read or stored costs
                        // only the XML: the user is told, and the authorisation is still
                        // committed.
                        try {
                            DM->NFCe.NotasFiscais().Clear();
                            DM->NFCe.NotasFiscais().LoadFromFile(arquivo);
                            ConsultaNFCe::GravaXML(db, l.COD_VEN, XMLCarregado());
                        } catch (const std::exception& e) {
                            MostraMensagem(QStringLiteral("Não foi possível gravar o XML "
                                                          "atualizado no banco de dados, "
                                                          "VERIFIQUE!\r\r") +
                                               Texto(e),
                                           TituloVELK(), QStringLiteral("ERRO"));
                        }
                        copia = CopiaXMLClienteAtivo;
                    }
                }
            }
            // 6.4 A row holding a protocol was authorised (or cancelled) by
            //     the authority: a 217 (wrong environment or state, a base
            //     out of step) never makes it pending again.
            static const QList<int> rejeicoesGuardadas{778, 865, 866, 215};
            // Three cases for a 217. With a protocol in the row, it is logged and nothing changes.
            // Without one, a stored 778, 865, 866 or 215 is left in place silently. Otherwise
            // VendaPendente is called from within the condition, so it runs only when the tests
            // before it pass, and its false is logged. The tests use the row as read before this
            // transaction.
            if (Desconhecida(r.cStat) && !l.NFCE_PROTOCOLO.trimmed().isEmpty())
                GravaLog(QStringLiteral("Consulta da NFC-e %1 com protocolo %2: 217 (%3), "
                                        "situação mantida")
                             .arg(l.NFCE_NUM)
                             .arg(l.NFCE_PROTOCOLO.trimmed(), r.Motivo));
            else if (Desconhecida(r.cStat) && !rejeicoesGuardadas.contains(l.NFCE_CSTAT) &&
                     !VendaPendente(db, l.COD_VEN, Registro(r)))
                GravaLog(QStringLiteral("Consulta da NFC-e %1: 217 (%2) para uma venda não "
                                        "emitida, situação mantida")
                             .arg(l.NFCE_NUM)
                             .arg(r.Motivo));
            // 6.5
            t.Commit();
        }
        if (copia)
            DM->CopiaXMLCliente(l.COD_VEN);
        // Read again after the commit and before the reprint, so that the current row shows what
        // was just recorded.
        AtualizaLinhaAtual();
        if (reimprime)
            cmd_imprimir_nfceClick();
        // What the authority answered, not what the row held before, and
        // which sale stands again when it had been given up.
        MostraMensagem(QString::number(r.cStat) + QStringLiteral(": ") + r.Motivo +
                           (retomada
                                ? QStringLiteral("\r\r") + AvisoVendaRetomada(l.COD_VEN, l.NFCE_NUM)
                                : QString()),
                       QStringLiteral("Gerenciador NFC-e ") + VersaoBanco, info);
        BtnOkClick();
    } catch (const std::exception& e) {
        // 7.
        const auto& ws = DM->NFCe.Configuracoes().WebServices();
        // The handler does not return, so step 8 clears ArquivoXMLRecuperar after a failure too.
        MostraMensagem(Texto(e) + QStringLiteral("\r\nUF: ") + ws.UF() + u'/' +
                           QString::number(ws.UFCodigo()),
                       TituloVELK(), QStringLiteral("ERRO"));
    }
    // 8.
    ArquivoXMLRecuperar.clear();
}

// Looks for receipts that the database holds as authorised, with a protocol, but whose file lacks
// it, and consults each of those. The period comes from the date fields, not from the listed rows;
// the list only has to be non-empty.
void TFrmGerenciador::cmd_atualiza_protocoloClick() {
    // 1.
    if (QNFce.rowCount() == 0) {
        MostraMensagem(QStringLiteral("Nenhuma nota encontrada para consulta!"), kCaptionVELK,
                       QStringLiteral("INFO"));
        return;
    }
    if (!Pergunta(QStringLiteral("Processo Automático, pode demorar vários minutos!\r\rDeseja "
                                 "continuar?"),
                  QStringLiteral("Atualizar protocolo do XML?")))
        return;
    const QDate ini = QDate::fromString(ui.EdtDataIni->text(), QStringLiteral("dd/MM/yyyy"));
    const QDate fim = QDate::fromString(ui.EdtDataFin->text(), QStringLiteral("dd/MM/yyyy"));
    QString falhas;
    try {
        // 2.
        const QSqlDatabase db = DM->IBDatabase.Banco();
        // A column name cannot be bound as a parameter, so one of two fixed names is put into the
        // statement, in both comparisons. The end is exclusive at the midnight after the last day.
        const QString coluna =
            ui.rb_aut->isChecked() ? QStringLiteral("NFCE_DATA_AUT") : QStringLiteral("DATA_VEN");
        struct TNota {
            int numero;
            QString chave;
            QDateTime autorizacao;
        };
        QList<TNota> notas;
        {
            // The rows are read into memory and the transaction ended before the loop, which may
            // take minutes of file and network work.
            TTransacao t(db);
            QSqlQuery q = ExecutaSql(
                db,
                QStringLiteral("SELECT NFCE_NUM, DATA_VEN, CHAVE_NFCE, NFCE_DATA_AUT FROM VENDAS "
                               "WHERE NFCE_CSTAT = 100 AND CHAVE_NFCE IS NOT NULL AND "
                               "NFCE_PROTOCOLO IS NOT NULL AND %1 >= :INI AND %1 < :FIM")
                    .arg(coluna),
                {{"INI", ini.startOfDay()}, {"FIM", fim.addDays(1).startOfDay()}});
            while (q.next())
                notas.append({q.value(0).toInt(), q.value(2).toString(), q.value(3).toDateTime()});
            // Closes the open SELECT before the commit.
            q.finish();
            t.Commit();
        }
        // 3.
        if (!notas.isEmpty())
            DM->ConfiguraNFCe();
        for (const TNota& n : notas) {
            // One handler per receipt: an unreadable file or a lost answer is logged and the next
            // receipt follows.
            try {
                const QString arquivo = ArquivoNFe(n.autorizacao, n.chave);
                // Receipts without a file are passed over; nothing is rebuilt here.
                if (!QFile::exists(arquivo))
                    continue;
                ui.Label3->setText(QStringLiteral("Validando protocolo da NFC-e: ") +
                                   QString::number(n.numero));
                QCoreApplication::processEvents();
                DM->NFCe.NotasFiscais().Clear();
                DM->NFCe.NotasFiscais().LoadFromFile(arquivo);
                // A file that already carries its protocol needs no question to the authority.
                if (!DM->NFCe.NotasFiscais().Items(0).NFe().procNFe.nProt.isEmpty())
                    continue;
                DM->NFCe.Consultar();
                // The consultation is expected to put the protocol into the loaded document, so
                // success is read from there rather than from the status code.
                if (DM->NFCe.NotasFiscais().Items(0).NFe().procNFe.nProt.isEmpty()) {
                    const TResposta r = Resposta();
                    // One line per receipt, such as "123 : 217 - " followed by the authority's
                    // reason.
                    falhas += QString::number(n.numero) + QStringLiteral(" : ") +
                              QString::number(r.cStat) + QStringLiteral(" - ") + r.Motivo + u'\r';
                }
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("Atualização de protocolo da NFC-e %1: %2")
                             .arg(n.numero)
                             .arg(Texto(e)));
            }
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Atualização de protocolos: ") + Texto(e));
    }
    // 4.
    MostraMensagem(falhas.isEmpty()
                       ? QStringLiteral("Nenhuma nota sem protocolo encontra no período informado!")
                       : QStringLiteral("Não foi possível atualizar o protocolo da(s) nota(s): "
                                        "\r\r") +
                             falhas,
                   kCaptionVELK, QStringLiteral("INFO"));
}
