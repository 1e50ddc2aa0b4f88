/*
 * Cancels an authorised receipt with the tax authority and brings the local sale into line.
 * CancelaNFCe checks the selected row, loads its XML, asks for a reason, marks the request in the
 * database and only then sends the event. The answer decides whether the cancellation is recorded
 * and the stock returned, the authority is consulted, or the mark is removed. A mark left in place
 * hands the sale to the next start of the program. The helpers at the top also serve callers that
 * settle sales outside this window.
 */
#include "UCancelaNFCe.h"

#include "UBaixaEstoqueVenda.h"
#include "UBanco.h"
#include "UConsultaNFCe.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UFimVenda.h"
#include "UFisCampo.h"
#include "UFisEnvEvento.h"
#include "UFisNFe.h"
#include "UFisNFeConfiguracoes.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSEvento.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "UFisRetEnvEvento.h"
#include "UGerenciador.h"
#include "ULog.h"
#include "UModal.h"
#include "UPedidoCancelamento.h"
#include "URelogio.h"
#include "USincronia.h"

#include <QFile>
#include <QSqlRecord>
#include <optional>

namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kErro = QStringLiteral("ERRO");

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The XML text of the receipt loaded in the component; empty when none.
QByteArray XMLCarregado() {
    const velk::TNotasFiscais& notas = DM->NFCe.NotasFiscais();
    return notas.Count() > 0 ? notas.Items(0).XMLOriginal() : QByteArray();
}

// The authority answered and registered nothing: a refused batch, or a
// processed batch whose event was refused. An answer that registered the
// cancellation (also one the terminal failed to handle afterwards, such as
// saving the event's file) or no answer at all keeps the request's mark.
bool CancelamentoRecusado(const velk::TNFeEnvEvento& envio) {
    // Zero means that no answer was read, so nothing can be concluded. A batch code other than 128
    // gives true at once; 128 with an empty answer list gives false, and 128 with an event gives
    // true only if the event's code is outside the list below. So 128 with 573 is not a refusal,
    // because a cancellation already exists.
    if (envio.cStat() == 0)
        return false;
    if (envio.cStat() != 128)
        return true;
    const velk::TRetInfEventoCollection& respostas = envio.EventoRetorno().retEvento;
    if (respostas.Count() == 0)
        return false;
    const int cStat = respostas[0].RetInfEvento.cStat;
    return cStat != 0 && cStat != 135 && cStat != 136 && cStat != 155 && cStat != 573 &&
           cStat != 218;
}

} // namespace

QString TituloAplicacaoVELK() {
    return QStringLiteral("VELK NFCe ") + VersaoBanco;
}

void EstornaEstoqueVenda(const QSqlDatabase& terminal, int CodVenda, bool ComKit) {
    // The start-up catch-up's own return: once, whatever ended an earlier call.
    EstornaEstoqueVendaDM(terminal, CodVenda, ComKit);
}

// Reports a failure to the user and the log instead of throwing, so a caller that has already
// recorded the cancellation can carry on.
bool DevolveEstoqueVenda(int CodVenda, bool ComKit) {
    try {
        EstornaEstoqueVenda(DM->IBDatabase.Banco(), CodVenda, ComKit);
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Estorno do estoque da venda %1 no VELK: %2")
                     .arg(CodVenda)
                     .arg(Texto(e)));
        MostraMensagem(QStringLiteral("Não foi possível devolver o estoque da venda ao VELK:\r\r") +
                           Texto(e) +
                           QStringLiteral("\r\rO estoque será devolvido na próxima inicialização "
                                          "do sistema."),
                       TituloAplicacaoVELK(), kErro);
        return false;
    }
}

void MarcaVendaBaixada(const QSqlDatabase& terminal, int CodVenda, const TBaixaNFCe& baixa) {
    // One transaction covers whichever branch runs. An exception leaves before Commit and reaches
    // the caller, as nothing is caught here.
    TTransacao t(terminal);
    const TRespostaNFCe r{baixa.CStat, baixa.Retorno, baixa.DataAut};
    // The match is exact, and any other status is recorded as a cancellation. The protocol is
    // handed over only when GravaProtocolo is set; std::nullopt says there is none to write.
    if (baixa.Status == u"Inutilizada")
        VendaInutilizada(terminal, CodVenda, r,
                         baixa.GravaProtocolo ? std::optional<QString>(baixa.Protocolo)
                                              : std::nullopt);
    else
        VendaCancelada(terminal, CodVenda, r);
    t.Commit();
}

void TFrmGerenciador::cmd_cancela_nfceClick() {
    CancelaNFCe(*this);
}

void CancelaNFCe(TFrmGerenciador& janela) {
    const QString captionVELK = QStringLiteral("VELK NFC-e");
    const TLinhaNFce* atual = janela.Atual();
    // 1-4.
    if (!atual) {
        MostraMensagem(QStringLiteral("Nenhuma nota selecionada!"), captionVELK, kInfo);
        return;
    }
    // Works on a copy, so the row's values stay the same through the dialogs and database calls
    // below, whatever happens to the list behind the pointer.
    const TLinhaNFce l = *atual;
    if (l.NFCE_CSTAT == 206 || l.NFCE_CSTAT == 563) {
        MostraMensagem(QStringLiteral("NFC-e Inutilizada!"), captionVELK, kInfo);
        return;
    }
    // Either the state code or the flag is enough. The flag is trimmed because a fixed-width
    // column may return it padded.
    if (l.NFCE_CSTAT == 101 || l.NFCE_CSTAT == 218 ||
        l.NFCE_CANCELADA.trimmed() == QLatin1String("S")) {
        MostraMensagem(QStringLiteral("NFC-e Cancelada!"), captionVELK, kInfo);
        return;
    }
    // The protocol is what shows that the authority authorised the receipt; without one there is
    // no authorisation to cancel.
    if (l.NFCE_PROTOCOLO.trimmed().isEmpty()) {
        MostraMensagem(QStringLiteral("NFC-e sem Protocolo!"), captionVELK, kInfo);
        return;
    }
    velk::TFisNFe& nfe = DM->NFCe;
    // Declared outside the try because the load, the restore check and the messages below also
    // need the path.
    QString arquivo;
    try {
        // 5, 6.
        DM->ConfiguraNFCe();
        // The registered event is the cancelled receipt's record: reprint,
        // restore and the accountant's package read its file.
        nfe.Configuracoes().Arquivos().SetSalvarEvento(true);
        arquivo = TFrmGerenciador::ArquivoNFe(l.NFCE_DATA_AUT, l.CHAVE_NFCE);
    } catch (const std::exception& e) {
        // The settings or the certificate failed (the file's folder may need
        // the certificate's CNPJ): that is what the user must fix, not a
        // missing file.
        GravaLog(QStringLiteral("Cancelamento da NFC-e %1, configuração: %2")
                     .arg(l.NFCE_NUM)
                     .arg(Texto(e)));
        MostraMensagem(Texto(e), TituloAplicacaoVELK(), kErro);
        return;
    }
    // 7.
    if (!QFile::exists(arquivo) && !janela.RecuperaXMLBanco(l.NFCE_NUM, QStringLiteral("N"))) {
        // Reached only when the file is not on disk and RecuperaXMLBanco could not bring it back.
        // The database is not asked when the file exists.
        MostraMensagem(QStringLiteral("Arquivo XML não encontrado!\r") + arquivo,
                       QStringLiteral("Gerenciador NFC-e"), kInfo);
        return;
    }
    // 8.
    auto carrega = [&] {
        // Clearing first leaves this receipt as the only one loaded, which the later reads of
        // Items(0) depend on. The same lambda reloads it for the consultation after the record.
        nfe.NotasFiscais().Clear();
        nfe.NotasFiscais().LoadFromFile(arquivo);
    };
    try {
        carrega();
    } catch (const std::exception& e) {
        MostraMensagem(QStringLiteral("Arquivo XML vazio ou corrompido, verifique!\r\r") + arquivo +
                           QStringLiteral("\r\r") + Texto(e),
                       TituloAplicacaoVELK(), kErro);
        return;
    }
    // 9.
    const std::optional<QString> digitada =
        PerguntaTexto(QStringLiteral("WebServices Cancelamento"), QStringLiteral("Justificativa"),
                      QStringLiteral("Erro nos dados informados na NFC-e"));
    // Nothing has been marked or sent so far, so backing out needs no cleanup.
    if (!digitada)
        return;
    const QString justificativa = *digitada;
    // 10.
    if (justificativa.trimmed().size() < 15) {
        // Surrounding blanks do not count towards the length: "erro de valor" has 13 characters
        // and is refused, while the suggested text has 34 and passes.
        MostraMensagem(QStringLiteral("A justificativa deve conter no mínimo 15 caracteres!"),
                       QStringLiteral("Gerenciamento de NFC-e"), kInfo);
        return;
    }
    const QSqlDatabase db = DM->IBDatabase.Banco();
    // Marked before the request leaves: an answer lost on the way, or a
    // program ended before the record below, leaves a sale the start-up
    // asks the authority about.
    try {
        // If the mark cannot be written the request is not sent, since a lost answer would then
        // leave no trace for the next start to follow.
        MarcaPedidoCancelamento(db, l.COD_VEN);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Cancelamento da NFC-e %1, pedido não marcado: %2")
                     .arg(l.NFCE_NUM)
                     .arg(Texto(e)));
        MostraMensagem(QStringLiteral("Não foi possível registrar o pedido de cancelamento no "
                                      "banco de dados, a NFC-e não foi cancelada!\r\r") +
                           Texto(e),
                       TituloAplicacaoVELK(), kErro);
        return;
    }
    const auto desmarca = [&] {
        // A failure here is only logged: a mark left behind costs one more question to the
        // authority at the next start, and must not hide the result of the request from the user.
        try {
            DesmarcaPedidoCancelamento(db, l.COD_VEN);
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Cancelamento da NFC-e %1, pedido não desmarcado: %2")
                         .arg(l.NFCE_NUM)
                         .arg(Texto(e)));
        }
    };
    // 11. The component fills the rest from the loaded receipt.
    nfe.EventoNFe().Evento().Clear();
    // A reference into the component's event list, valid until that list is cleared again after
    // the record. Do not use it past that point.
    velk::TInfEvento& evento = nfe.EventoNFe().Evento().New().InfEvento;
    evento.dhEvento = velk::DataHoraParaDias(velk::Agora());
    evento.tpEvento = velk::teCancelamento;
    evento.detEvento.xJust = justificativa;

    // Refers to the component's own service object, so the catch below can still read the codes
    // received before EnviarEvento threw.
    velk::TNFeEnvEvento& envio = nfe.WebServices().EnvEvento();
    // 12.
    try {
        nfe.EnviarEvento(1);
    } catch (const std::exception& e) {
        // A batch the authority answered and refused registered nothing;
        // without an answer, or after one that registered the event, the
        // mark stays and the next start settles the sale.
        const bool recusado = CancelamentoRecusado(envio);
        // For example, a batch refused with a code other than 128 removes the mark, while a
        // connection that failed with the code still at 0 keeps it.
        if (recusado)
            desmarca();
        GravaLog(QStringLiteral("Cancelamento da NFC-e %1 (%2): %3")
                     .arg(l.NFCE_NUM)
                     .arg(envio.cStat())
                     .arg(Texto(e)));
        MostraMensagem(
            QString::number(envio.cStat()) + QStringLiteral(": ") + envio.Msg() +
                QStringLiteral("\r\n") + Texto(e) +
                (recusado ? QString() : QString::fromUtf16(TextoCancelamentoSemResposta)),
            TituloAplicacaoVELK(), kErro);
        return;
    }
    const velk::TRetInfEventoCollection& respostas = envio.EventoRetorno().retEvento;
    // Null when the batch came back without an event answer; the code then becomes 0 and the texts
    // stay empty, which leads to none of the recording branches.
    const velk::TRetInfEvento* resposta =
        respostas.Count() > 0 ? &respostas[0].RetInfEvento : nullptr;
    const int cStatEvento = resposta ? resposta->cStat : 0;
    const QString motivoEvento = resposta ? resposta->xMotivo : QString();
    // Built as values from the event's answer, because the component's lists are cleared and
    // refilled further down. The last member, the XML, is filled in just before recording.
    const TCancelamentoNFCe registrado{motivoEvento,
                                       resposta ? resposta->nProt : QString(),
                                       resposta ? velk::DiasParaDataHora(resposta->dhRegEvento)
                                                : QDateTime(),
                                       {}};
    QString mensagem = QString::number(cStatEvento) + QStringLiteral(": ") + motivoEvento;
    // The key in the loaded receipt's protocol comes first; the row's key is used when the file
    // holds none.
    const QString chave = [&] {
        const QString c = nfe.NotasFiscais().Count() > 0
                              ? nfe.NotasFiscais().Items(0).NFe().procNFe.chNFe
                              : QString();
        return c.isEmpty() ? l.CHAVE_NFCE.trimmed() : c;
    }();
    // Taken before the branches, because the consultation path empties the receipt list and would
    // leave no XML to record.
    const QByteArray xmlNota = XMLCarregado();
    // Records what the authority registered, then gives the stock back; false
    // (and the error shown) when the record failed: the mark stays for the
    // next start.
    const auto grava = [&](const TCancelamentoNFCe& c) {
        // Stock goes back only once the cancellation is recorded. If returning it fails, the
        // result is still true, since DevolveEstoqueVenda reports that by itself and the record
        // stands.
        try {
            GravaCancelamentoNFCe(db, l.COD_VEN, c);
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Cancelamento da NFC-e %1 não gravado: %2")
                         .arg(l.NFCE_NUM)
                         .arg(Texto(e)));
            MostraMensagem(QStringLiteral("Cancelamento homologado, mas não gravado no banco de "
                                          "dados:\r\r") +
                               Texto(e) +
                               QStringLiteral("\r\rO cancelamento será gravado na próxima "
                                              "inicialização do sistema."),
                           TituloAplicacaoVELK(), kErro);
            return false;
        }
        DevolveEstoqueVenda(l.COD_VEN, true);
        return true;
    };
    // Stays false on each path that recorded nothing, which lets step 15 store the receipt's XML
    // instead.
    bool gravada = false;
    const bool lote = envio.cStat() == 128;
    if (lote && (cStatEvento == 135 || cStatEvento == 155)) {
        // 13, 14. The event's answer is the record; the consultation
        // afterwards only refreshes it.
        try {
            // By now the authority has registered the cancellation, so a file that cannot be
            // written is logged and must not keep the record from being made.
            nfe.NotasFiscais().GravarXML();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Cancelamento da NFC-e %1, arquivo: %2")
                         .arg(l.NFCE_NUM)
                         .arg(Texto(e)));
        }
        TCancelamentoNFCe c = registrado;
        // Prefers the text the component holds after saving, and falls back on the copy taken
        // earlier when it holds none.
        c.XML = XMLCarregado().isEmpty() ? xmlNota : XMLCarregado();
        // grava has already shown the error, so the closing message is skipped and the mark is
        // left alone.
        if (!grava(c))
            return;
        gravada = true;
        try {
            // The sent event is dropped and the receipt loaded again, so that the consultation
            // starts from the file and not from the state the event left.
            nfe.EventoNFe().Evento().Clear();
            carrega();
            velk::TNFeConsulta& consulta = nfe.WebServices().Consulta();
            consulta.SetNFeChave(chave);
            consulta.Executar();
            // Without a cancellation in the consultation's answer, the record made from the event
            // stays as it is.
            if (const auto cancelamento = CancelamentoDaConsulta(consulta)) {
                nfe.NotasFiscais().GravarXML();
                TTransacao t(db);
                // Passes 101 as the state code, one of the codes that the checks at the start of
                // this routine treat as already cancelled.
                VendaCancelada(db, l.COD_VEN, {101, cancelamento->Motivo, cancelamento->Registro},
                               XMLCarregado());
                t.Commit();
            }
        } catch (const std::exception& e) {
            // The cancellation and the stock return are done, so a failure in this refresh is
            // logged and not shown as a failed cancellation.
            GravaLog(QStringLiteral("Cancelamento da NFC-e %1 gravado; consulta posterior: %2")
                         .arg(l.NFCE_NUM)
                         .arg(Texto(e)));
        }
    } else if (lote && (cStatEvento == 573 || cStatEvento == 218)) {
        // The authority already holds a cancellation of this receipt (an
        // earlier request whose answer never got here): its consultation
        // says what to record, and saves the event.
        std::optional<TCancelamentoNFCe> cancelamento;
        int cStatConsulta = 0;
        QString motivoConsulta;
        // Tells a consultation that was answered from one that threw. Only an answer may lead to
        // removing the mark.
        bool respondida = false;
        try {
            nfe.NotasFiscais().Clear();
            nfe.Consultar(chave, true);
            const velk::TNFeConsulta& consulta = nfe.WebServices().Consulta();
            // Set only after Consultar has returned, so an exception from it leaves false and the
            // code at 0.
            respondida = true;
            cStatConsulta = consulta.cStat();
            motivoConsulta = consulta.XMotivo();
            cancelamento = CancelamentoDaConsulta(consulta);
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Cancelamento da NFC-e %1 (%2), consulta: %3")
                         .arg(l.NFCE_NUM)
                         .arg(cStatEvento)
                         .arg(Texto(e)));
        }
        if (cancelamento) {
            // The receipt list was cleared for the consultation, so the XML comes from the copy
            // made before it.
            cancelamento->XML = xmlNota;
            if (!grava(*cancelamento))
                return;
            gravada = true;
            mensagem += QStringLiteral("\r\rNFC-e já cancelada na SEFAZ, cancelamento gravado (") +
                        QString::number(cStatConsulta) + QStringLiteral(": ") +
                        motivoConsulta.trimmed() + u')';
        } else if (respondida && SituacaoDaConsulta(cStatConsulta) == TSituacaoNFCe::Autorizada) {
            // The authority still reports the receipt as authorised, so no cancellation is pending
            // and the next start has nothing to settle.
            desmarca();
        } else {
            // Either no answer came or its state was neither cancelled nor authorised. The mark
            // stays, and the text tells the user that the sale will be consulted again.
            mensagem += QStringLiteral("\r\rNão foi possível confirmar o cancelamento na SEFAZ, "
                                       "a NFC-e será consultada novamente na próxima "
                                       "inicialização do sistema.");
        }
    } else {
        // Refused: nothing registered.
        desmarca();
    }
    // 15. The recorded cancellation stored the receipt's XML with its state.
    if (!gravada && !xmlNota.isEmpty()) {
        // Skipped when no XML was loaded, so a stored text is not replaced by an empty one. The
        // row is matched by number, key and company together, and a failure is shown without
        // stopping the closing steps.
        try {
            TTransacao t(db);
            ExecutaSql(db,
                       QStringLiteral("UPDATE VENDAS SET ARQ_XML = :ARQ_XML, EXPORTADO_VELK = 'N' "
                                      "WHERE NFCE_NUM = :NFCE_NUM AND CHAVE_NFCE = :CHAVE_NFCE AND "
                                      "COD_EMP = :COD_EMP"),
                       {{"ARQ_XML", QString::fromUtf8(xmlNota)},
                        {"NFCE_NUM", l.NFCE_NUM},
                        {"CHAVE_NFCE", l.CHAVE_NFCE},
                        {"COD_EMP", CodEmpresa}});
            t.Commit();
        } catch (const std::exception& e) {
            MostraMensagem(Texto(e), TituloAplicacaoVELK(), kErro);
        }
    }
    // 16.
    MostraMensagem(mensagem, QStringLiteral("Cancelando NFCe ") + VersaoBanco, kInfo);
    // Runs after a refusal as well as after a recorded cancellation; the early returns above skip
    // it.
    janela.BtnOkClick();
}
