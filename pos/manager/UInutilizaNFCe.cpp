#include "UInutilizaNFCe.h"

#include "Func.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UCancelaNFCe.h"
#include "UDM.h"
#include "UDialog.h"
#include "UFimVenda.h"
#include "UFisInutNFe.h"
#include "UFisNFeWSInutilizacao.h"
#include "UFisNFeWebServices.h"
#include "UGerenciador.h"
#include "ULog.h"
#include "UModal.h"
#include "UPartidaVendas.h"
#include "URelogio.h"
#include "USincronia.h"
#include "UVendaAtual.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <exception>
#include <vector>

namespace {

const QString kJustificativaPadrao = QStringLiteral("Número da NFC-e não utilizado");

// The answers that leave the numbers ini to fim voided at the authority. 256
// (a number of the range is already voided) voids nothing of a range: the
// authority voids a range whole or not at all. For one number it says that
// number is voided.
bool Aceita(int cStat, int ini, int fim) {
    return cStat == 102 || cStat == 206 || cStat == 563 || (cStat == 256 && ini == fim);
}

// What the button shows for a range answered 256.
QString FaixaJaInutilizada(int ini, int fim, const QString& motivo) {
    return QStringLiteral("Uma NFC-e da faixa %1 a %2 já está inutilizada, nenhum número foi "
                          "inutilizado!\r\rCódigo:256  Motivo: %3")
        .arg(ini)
        .arg(fim)
        .arg(motivo);
}

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// A range whose end comes before its start means nothing to the authority,
// which refuses it: it is never asked.
const QString kFaixaInvertida =
    QStringLiteral("Informe a sequência Inícial e Final corretamente!\r\rA sequência final "
                   "não pode ser menor que a inicial.");

bool FaixaInvertida(int ini, int fim) {
    return fim < ini;
}

// The year of the request: the reference date's when it is later than the
// start of 2018, else this year's.
int AnoReferencia(const QDateTime& data) {
    return data.isValid() && data > QDateTime(QDate(2018, 1, 1), QTime(0, 0))
               ? data.date().year()
               : velk::Agora().date().year();
}

// Sends the request; a request that fails before any answer reads status 0.
std::exception_ptr PedeInutilizacao(const QString& justificativa, int ano, int serie, int ini,
                                    int fim) {
    velk::TNFeInutilizacao& inut = DM->NFCe.WebServices().Inutilizacao();
    inut.Clear();
    try {
        DM->NFCe.WebServices().Inutiliza(CNPJEmitente, justificativa, ano, 65, serie, ini, fim);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// What the authority said of a voiding, as it is recorded here.
struct TRespostaInutilizacao {
    int cStat = 0;
    QString xMotivo;
    QString Protocolo;
    QDateTime dhRecbto;
};

// The answer to record: the one in hand, except that a 563 (the same range
// voided before) is recorded from the proof the earlier answer left, when the
// component kept one: its 102, protocol and time, not the repetition's.
TRespostaInutilizacao RespostaDaInutilizacao() {
    const velk::TNFeInutilizacao& inut = DM->NFCe.WebServices().Inutilizacao();
    if (inut.cStat() == 563 && !inut.NomeArquivo().isEmpty() &&
        QFileInfo::exists(inut.NomeArquivo())) {
        // The file is named by the range and year alone: one the shop's
        // homologation trials left under the same name is no proof here.
        velk::TinutNFe prova;
        if (prova.LerXML(inut.NomeArquivo()) && prova.RetInutNFe().cStat == 102 &&
            prova.RetInutNFe().tpAmb == inut.TpAmb() && prova.tpAmb == inut.TpAmb()) {
            const velk::TRetInutNFe& r = prova.RetInutNFe();
            return {r.cStat, r.xMotivo, r.nProt, r.dhRecbto};
        }
    }
    return {inut.cStat(), inut.xMotivo(), inut.Protocolo(), inut.dhRecbto()};
}

// Marks the sale voided with the answer (its status and text as given),
// then gives its stock back.
void MarcaInutilizada(int codVen, const TRespostaInutilizacao& r, int cStat,
                      const QString& retorno) {
    TBaixaNFCe baixa{QStringLiteral("Inutilizada"), cStat, retorno, r.dhRecbto};
    baixa.Protocolo = r.Protocolo;
    baixa.GravaProtocolo = true;
    MarcaVendaBaixada(DM->IBDatabase.Banco(), codVen, baixa);
    DevolveEstoqueVenda(codVen, false);
}

QString MensagemResultado() {
    const velk::TNFeInutilizacao& inut = DM->NFCe.WebServices().Inutilizacao();
    return QString::number(inut.cStat()) + QStringLiteral(": ") + inut.Msg();
}

// ---- Voidings asked ----------------------------------------------------------
//
// The authority registers a voiding before the terminal can record it, so
// the request is written down (NFCE_INUTILIZACAO_PEDIDA) before it leaves:
// a program ended between the authority's answer and the last local record
// leaves it there, and the next start asks again and records what the
// authority holds.

struct TPedidoInutilizacao {
    int Serie = 1;
    int Ini = 0;
    int Fim = 0;
    int Ano = 0;
    QString Justificativa;
};

// The mark of that range, inside the caller's transaction.
void ApagaPedido(const QSqlDatabase& db, const TPedidoInutilizacao& p) {
    ExecutaSql(
        db,
        QStringLiteral("DELETE FROM NFCE_INUTILIZACAO_PEDIDA WHERE COD_EMP = :COD_EMP AND "
                       "NFCE_SERIE = :SERIE AND NFCE_NUM_INI = :INI AND NFCE_NUM_FIN = :FIM"),
        {{"COD_EMP", CodEmpresa}, {"SERIE", p.Serie}, {"INI", p.Ini}, {"FIM", p.Fim}});
}

void MarcaPedido(const QSqlDatabase& db, const TPedidoInutilizacao& p) {
    TTransacao t(db);
    ApagaPedido(db, p);
    ExecutaSql(db,
               QStringLiteral("INSERT INTO NFCE_INUTILIZACAO_PEDIDA (COD_EMP, NFCE_SERIE, "
                              "NFCE_NUM_INI, NFCE_NUM_FIN, ANO, JUSTIFICATIVA, DATA_PEDIDO) VALUES "
                              "(:COD_EMP, :SERIE, :INI, :FIM, :ANO, :JUST, :AGORA)"),
               {{"COD_EMP", CodEmpresa},
                {"SERIE", p.Serie},
                {"INI", p.Ini},
                {"FIM", p.Fim},
                {"ANO", p.Ano},
                {"JUST", p.Justificativa.left(255)},
                {"AGORA", velk::Agora()}});
    t.Commit();
}

// Errors are logged: a mark left over is only asked again at the next start.
void DesmarcaPedido(const QSqlDatabase& db, const TPedidoInutilizacao& p) {
    try {
        TTransacao t(db);
        ApagaPedido(db, p);
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Inutilização %1 a %2, pedido: ").arg(p.Ini).arg(p.Fim) + Texto(e));
    }
}

// Whether this sale already reads voided.
bool JaInutilizada(const QSqlDatabase& db, int codVen) {
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db, QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = :COD_VEN"),
                   {{"COD_VEN", codVen}});
    const bool sim = q.next() && q.value(0).toString().trimmed() == u"Inutilizada";
    q.finish();
    t.Commit();
    return sim;
}

// Why a number of the range must not be voided: it is voided here already
// (asked again, the answer would only repeat or refuse it), or it has a
// receipt the authority authorised (cancelled afterwards or not), or a
// contingency receipt whose signed document was printed and is kept to be
// sent. The button asks it first. A sale given up without a receipt
// (CANCELADA_VEN 1 and no protocol: never issued, or refused and not printed
// offline) holds no receipt, whatever file its refused document left. Empty
// when every number may be voided. Reads the files, so the component is
// configured.
QString NumeroEmUso(const QSqlDatabase& db, int ini, int fim, int serie) {
    if (FaixaInvertida(ini, fim))
        return kFaixaInvertida;
    TTransacao t(db);
    const auto vendas = LinhasSql(
        db,
        QStringLiteral("SELECT NFCE_NUM, NFCE_PROTOCOLO, NFCE_STATUS, NFCE_CSTAT, NFCE_CANCELADA, "
                       "OFFLINE, CHAVE_NFCE, DATA_VEN, DATA_HORA_VEN, NFCE_DATA_AUT, "
                       "IIF(POSITION('<Signature' IN ARQ_XML) > 0, 1, 0), CANCELADA_VEN FROM "
                       "VENDAS WHERE "
                       "COD_EMP = :COD_EMP AND NFCE_SERIE = :NFCE_SERIE AND NFCE_NUM BETWEEN "
                       ":INI AND :FIM ORDER BY NFCE_NUM"),
        {{"COD_EMP", CodEmpresa}, {"NFCE_SERIE", serie}, {"INI", ini}, {"FIM", fim}});
    t.Commit();
    static const QList<int> inutilizada{102, 206, 256, 563};
    for (const QSqlRecord& v : vendas) {
        const int numero = v.value(0).toInt();
        const bool anulada = v.value(2).toString().trimmed() == u"Inutilizada" ||
                             inutilizada.contains(v.value(3).toInt());
        if (anulada)
            return ini == fim ? QStringLiteral("NFC-e já Inutilizada!")
                              : QStringLiteral("NFC-e %1 já Inutilizada!").arg(numero);
        if (!v.value(1).toString().trimmed().isEmpty()) {
            if (v.value(4).toString().trimmed() == u"S")
                return QStringLiteral("NFC-e %1 Cancelada, não pode ser inutilizada!").arg(numero);
            return QStringLiteral("NFC-e %1 Autorizada, não pode ser inutilizada!\r\rPara anular "
                                  "uma NFC-e autorizada utilize \"Cancelar NFC-e\".")
                .arg(numero);
        }
        if (v.value(5).toInt() != 1 || v.value(4).toString().trimmed() == u"S" ||
            v.value(11).toInt() == 1)
            continue;
        const QString chave = SomenteNumeros(v.value(6).toString());
        if (chave.size() != 44 || chave == QString(44, u'0'))
            continue;
        bool guardado = v.value(10).toInt() > 0;
        for (const QDateTime& data : {v.value(7).toDate().startOfDay(), v.value(8).toDateTime(),
                                      v.value(9).toDateTime(), velk::Agora()}) {
            if (guardado || !data.isValid())
                continue;
            QFile arquivo(TFrmGerenciador::ArquivoNFe(data, chave));
            guardado =
                arquivo.open(QIODevice::ReadOnly) && arquivo.readAll().contains("<Signature");
        }
        if (guardado)
            return QStringLiteral("NFC-e %1 emitida em Contingência, não pode ser inutilizada!\r\r"
                                  "Envie a NFC-e em \"Enviar Pendentes\" e, depois de autorizada, "
                                  "utilize \"Cancelar NFC-e\".")
                .arg(numero);
    }
    return {};
}

// What the automatic voiding of a pending sale finds of its number.
enum class TNumeroPendente {
    Livre,      // to be voided
    Autorizado, // a receipt authorised here holds it: never voided
    Inutilizado // another sale of the number reads voided already
};

// Unlike the button's check, a contingency receipt signed and kept does not
// stop it: the automatic voiding exists for those never authorised in time.
TNumeroPendente SituacaoNumeroPendente(const QSqlDatabase& db, int codVen, int ini, int fim,
                                       int serie) {
    TTransacao t(db);
    const auto vendas = LinhasSql(
        db,
        QStringLiteral("SELECT COD_VEN, NFCE_PROTOCOLO, NFCE_STATUS, NFCE_CSTAT FROM VENDAS "
                       "WHERE COD_EMP = :COD_EMP AND NFCE_SERIE = :NFCE_SERIE AND NFCE_NUM "
                       "BETWEEN :INI AND :FIM"),
        {{"COD_EMP", CodEmpresa}, {"NFCE_SERIE", serie}, {"INI", ini}, {"FIM", fim}});
    t.Commit();
    static const QList<int> inutilizada{102, 206, 256, 563};
    bool anulada = false;
    for (const QSqlRecord& v : vendas) {
        if (v.value(2).toString().trimmed() == u"Inutilizada" ||
            inutilizada.contains(v.value(3).toInt())) {
            anulada = anulada || v.value(0).toInt() != codVen;
            continue;
        }
        if (!v.value(1).toString().trimmed().isEmpty())
            return TNumeroPendente::Autorizado;
    }
    return anulada ? TNumeroPendente::Inutilizado : TNumeroPendente::Livre;
}

void RegistraVendaInutilizada(const QSqlDatabase& db, int ini, int fim,
                              const TRespostaInutilizacao& r);

// The voided numbers of a sale's voiding recorded as the button records
// them, one VENDAS_INUTILIZADAS row a number (the accountant's package lists
// the voided numbers from these rows). Errors are logged: the sale already
// reads voided.
void RegistraNumerosInutilizados(const QSqlDatabase& db, int ini, int fim,
                                 const TRespostaInutilizacao& r) {
    for (int n = ini; n <= fim; ++n) {
        try {
            RegistraVendaInutilizada(db, n, n, r);
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Registro da inutilização %1: %2").arg(n).arg(Texto(e)));
        }
    }
}

// The voiding of that number the authority answered 102 earlier, as its
// kept document (…-procInutNFe.xml, under the voidings' folder) says.
std::optional<TRespostaInutilizacao> ProvaGuardada(int numero, int serie, int ano) {
    const QString pasta =
        velk::MapeiaCaminho(DM->NFCe.Configuracoes().Arquivos().PathInu().trimmed());
    const QStringList provas =
        ProvasInutilizacao(pasta, CNPJEmitente, DM->NFCe.Configuracoes().WebServices().Ambiente(),
                           ano, serie, numero, {102});
    if (provas.isEmpty())
        return std::nullopt;
    velk::TinutNFe prova;
    if (!prova.LerXML(provas.first()))
        return std::nullopt;
    const velk::TRetInutNFe& r = prova.RetInutNFe();
    return TRespostaInutilizacao{r.cStat, r.xMotivo, r.nProt, r.dhRecbto};
}

// A pending sale whose number another sale of this terminal already holds as
// voided: recorded voided from the kept proof of the year `ano` and this
// terminal's environment, without a new request. False when no proof is kept
// (the authority is asked then).
bool InutilizadaPelaProva(int codVen, int numero, int serie, int ano) {
    const std::optional<TRespostaInutilizacao> prova = ProvaGuardada(numero, serie, ano);
    if (!prova)
        return false;
    MarcaInutilizada(codVen, *prova, prova->cStat, prova->xMotivo);
    RegistraNumerosInutilizados(DM->IBDatabase.Banco(), numero, numero, *prova);
    GravaLog(QStringLiteral("Venda %1: NFC-e %2 já inutilizada, gravada pelo protocolo %3")
                 .arg(codVen)
                 .arg(numero)
                 .arg(prova->Protocolo));
    return true;
}

} // namespace

int AnoInutilizacao(const QDateTime& data) {
    return AnoReferencia(data);
}

QStringList ProvasInutilizacao(const QString& pasta, const QString& cnpj,
                               velk::TFisTipoAmbiente tpAmb, int ano, int serie, int numero,
                               std::initializer_list<int> aceitos) {
    QStringList provas;
    if (pasta.isEmpty() || !QFileInfo(pasta).isDir())
        return provas;
    const QList<int> codigos(aceitos);
    QDirIterator it(pasta, {QStringLiteral("*-procInutNFe.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString arquivo = it.next();
        velk::TinutNFe prova;
        if (!prova.LerXML(arquivo))
            continue;
        // The request keeps the year in two digits; the authority's answer
        // says the environment it was made in.
        if (codigos.contains(prova.RetInutNFe().cStat) && prova.modelo == 65 &&
            prova.serie == serie && prova.nNFIni <= numero && numero <= prova.nNFFin &&
            SomenteNumeros(prova.CNPJ) == SomenteNumeros(cnpj) && prova.ano % 100 == ano % 100 &&
            prova.tpAmb == tpAmb && prova.RetInutNFe().tpAmb == tpAmb)
            provas << arquivo;
    }
    provas.sort();
    return provas;
}

std::optional<int> BuscaVendaNumero(const QSqlDatabase& db, int numero, int serie, int codEmpresa) {
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db,
                   QStringLiteral("SELECT MAX(COD_VEN) FROM VENDAS WHERE NFCE_NUM = "
                                  ":NFCE_NUM AND NFCE_SERIE = :NFCE_SERIE AND COD_EMP = "
                                  ":COD_EMP"),
                   {{"NFCE_NUM", numero}, {"NFCE_SERIE", serie}, {"COD_EMP", codEmpresa}});
    std::optional<int> r;
    if (q.next() && !q.value(0).isNull())
        r = q.value(0).toInt();
    q.finish();
    t.Commit();
    return r;
}

void InutilizarNFCe(int Cod_ven, int vSeqIni, int vSeqFim, int QSERIE, const QString& sJustifNFe,
                    const QDateTime& DATA_VEN) {
    // 1-3.
    const QString justificativa =
        sJustifNFe.trimmed().size() < 15 ? kJustificativaPadrao : sJustifNFe;
    if (vSeqIni < 1 || vSeqFim < 1)
        return;
    if (FaixaInvertida(vSeqIni, vSeqFim)) {
        GravaLog(QStringLiteral("Inutilização da venda %1 não enviada: faixa %2 a %3 invertida")
                     .arg(Cod_ven)
                     .arg(vSeqIni)
                     .arg(vSeqFim));
        return;
    }
    const int serie = QSERIE < 1 ? 1 : QSERIE;
    const QSqlDatabase db = DM->IBDatabase.Banco();
    // A number authorised here is never voided; one voided here already is
    // recorded from its proof. The caller's pass goes on with its next sale.
    switch (SituacaoNumeroPendente(db, Cod_ven, vSeqIni, vSeqFim, serie)) {
    case TNumeroPendente::Autorizado:
        GravaLog(QStringLiteral("Inutilização da venda %1 não enviada: NFC-e autorizada de %2 a "
                                "%3")
                     .arg(Cod_ven)
                     .arg(vSeqIni)
                     .arg(vSeqFim));
        return;
    case TNumeroPendente::Inutilizado:
        try {
            if (vSeqIni == vSeqFim &&
                InutilizadaPelaProva(Cod_ven, vSeqIni, serie, AnoReferencia(DATA_VEN)))
                return;
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Inutilização da venda %1: %2").arg(Cod_ven).arg(Texto(e)));
            MostraMensagem(Texto(e), TituloAplicacaoVELK(), QStringLiteral("ERRO"));
            return;
        }
        break;
    case TNumeroPendente::Livre:
        break;
    }
    // Written down before it leaves, as the button does: a run ended after
    // the authority's answer is completed at the next start.
    const TPedidoInutilizacao pedido{serie, vSeqIni, vSeqFim, AnoReferencia(DATA_VEN),
                                     justificativa};
    MarcaPedido(db, pedido);
    // 4.
    const std::exception_ptr erro =
        PedeInutilizacao(justificativa, pedido.Ano, serie, vSeqIni, vSeqFim);
    // 5, 6. A number the authority already holds as voided (206, 256) is
    // voided here too, or every start would meet it again and stop there.
    const velk::TNFeInutilizacao& inut = DM->NFCe.WebServices().Inutilizacao();
    const int cStat = inut.cStat();
    if (Aceita(cStat, vSeqIni, vSeqFim)) {
        try {
            const TRespostaInutilizacao r = RespostaDaInutilizacao();
            MarcaInutilizada(Cod_ven, r, r.cStat, r.xMotivo);
            RegistraNumerosInutilizados(db, vSeqIni, vSeqFim, r);
            DesmarcaPedido(db, pedido);
            MostraMensagem(MensagemResultado(), TituloAplicacaoVELK(), QStringLiteral("INFO"));
        } catch (const std::exception& e) {
            // The request stays marked: the next start records what this left.
            GravaLog(QStringLiteral("Inutilização da venda %1: %2").arg(Cod_ven).arg(Texto(e)));
            MostraMensagem(Texto(e), TituloAplicacaoVELK(), QStringLiteral("ERRO"));
        }
    } else if (cStat != 0) {
        // Refused: nothing to complete. Without an answer the authority may
        // hold it, and the start asks again.
        DesmarcaPedido(db, pedido);
    }
    if (erro)
        std::rethrow_exception(erro);
}

void RegistraInutilizacaoNFCe() {
    RegistraAcertoInutilizacoes(AcertaInutilizacoesPedidas);
    RegistraInutilizarNFCe([](int CodVenda, int NumeroInicial, const QDate& Data,
                              const QString& Justificativa, int Serie, int NumeroFinal) {
        InutilizarNFCe(CodVenda, NumeroInicial, NumeroFinal, Serie, Justificativa,
                       Data.startOfDay());
    });
}

namespace {

// One input box of the button; nothing on Cancel.
std::optional<QString> Pergunta(const QString& rotulo, const QString& inicial) {
    return PerguntaTexto(QStringLiteral("WebServices Inutilização"), rotulo, inicial);
}

// The row created for a voided number that never had a sale.
void CriaVendaInutilizada(const QSqlDatabase& db, int numero, int serie,
                          const TRespostaInutilizacao& r) {
    const QDateTime data =
        r.dhRecbto > QDateTime(QDate(2018, 1, 1), QTime(0, 0)) ? r.dhRecbto : velk::Agora();
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(
        db,
        QStringLiteral(
            "INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, DATA_HORA_INS, NFCE_DATA_AUT, "
            "COD_EMP, COD_CAI, COD_CLI, COD_TPV, COD_USU, COD_VEND, DESCONTO_VEN, TOTAL_VEN, "
            "CANCELADA_VEN, R04_NOME_CLIENTE, CODIFICACAO_FISCAL, STATUS_EXPORTA, "
            "EXPORTA_CANCELADA, OFFLINE, CHAVE_NFCE, NFCE_NUM, NFCE_SERIE, NFCE_PROTOCOLO, "
            "NFCE_CANCELADA, NFCE_AMBIENTE, NFCE_STATUS, NFCE_CSTAT, NFCE_RETORNO, NFCE_VERSAO) "
            "VALUES ((SELECT COALESCE(MAX(COD_VEN), 0) + 1 FROM VENDAS), :DATA_VEN, :DATA_HORA, "
            ":DATA_HORA, :DATA_HORA, :COD_EMP, :COD_CAI, 1, 1, 1, 1, 0, 0, 1, 'VENDA AO "
            "CONSUMIDOR', '2D', 1, 0, 0, :CHAVE_NFCE, :NFCE_NUM, :NFCE_SERIE, :NFCE_PROTOCOLO, "
            "'S', 'PRODUCAO', 'Inutilizada', :NFCE_CSTAT, :NFCE_RETORNO, :NFCE_VERSAO) "
            "RETURNING COD_VEN"),
        {{"DATA_VEN", data.date()},
         {"DATA_HORA", data},
         {"COD_EMP", CodEmpresa},
         {"COD_CAI", CodCaixa},
         {"CHAVE_NFCE", FormataZeros(44, 0, numero)},
         {"NFCE_NUM", numero},
         {"NFCE_SERIE", serie},
         {"NFCE_PROTOCOLO", r.Protocolo},
         {"NFCE_CSTAT", r.cStat},
         {"NFCE_RETORNO", r.xMotivo.trimmed().left(500)},
         {"NFCE_VERSAO", VersaoPrograma}});
    const int codVen = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    if (codVen > 0)
        MarcaExportacao(db, codVen);
    t.Commit();
}

// One VENDAS_INUTILIZADAS row per single number, unless one already covers it.
void RegistraVendaInutilizada(const QSqlDatabase& db, int ini, int fim,
                              const TRespostaInutilizacao& r) {
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT COUNT(*) FROM VENDAS_INUTILIZADAS WHERE "
                                            "NFCE_NUM_INI = :INI OR NFCE_NUM_FIN = :FIM OR "
                                            "NFCE_NUM_INI BETWEEN :INI2 AND :FIM2"),
                             {{"INI", ini}, {"FIM", fim}, {"INI2", ini}, {"FIM2", fim}});
    const bool existe = q.next() && q.value(0).toInt() > 0;
    q.finish();
    if (!existe)
        ExecutaSql(
            db,
            QStringLiteral("INSERT INTO VENDAS_INUTILIZADAS (NFCE_NUM_INI, NFCE_NUM_FIN, "
                           "DATA_AUT, CHAVE_NFCE, NFCE_STATUS, NFCE_RETORNO, NFCE_VERSAO) "
                           "VALUES (:INI, :FIM, :DATA_AUT, '', 'Inutilizada', :RETORNO, "
                           ":VERSAO)"),
            {{"INI", ini},
             {"FIM", fim},
             {"DATA_AUT", r.dhRecbto},
             {"RETORNO",
              (QString::number(r.cStat) + QStringLiteral(" - ") + r.xMotivo.trimmed()).left(500)},
             {"VERSAO", VersaoPrograma}});
    t.Commit();
}

// The terminal's next number after the highest of its series, and the sale
// code generator at the highest code.
void RealinhaNumeracao(const QSqlDatabase& db) {
    {
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE CAIXA SET NFCE_NUMERO = (SELECT COALESCE(MAX(NFCE_NUM), "
                                  "0) + 1 FROM VENDAS WHERE COD_EMP = :EMP AND NFCE_SERIE = "
                                  ":SERIE) WHERE COD_EMP = :COD_EMP AND COD_CAI = :COD_CAI"),
                   {{"EMP", CodEmpresa},
                    {"SERIE", SerieNFCe},
                    {"COD_EMP", CodEmpresa},
                    {"COD_CAI", CodCaixa}});
        t.Commit();
    }
    try {
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT MAX(COD_VEN) FROM VENDAS"));
        const bool temVendas = q.next() && !q.value(0).isNull();
        // Read as an integer: only digits reach the statement.
        const qint64 maior = temVendas ? q.value(0).toLongLong() : 0;
        q.finish();
        if (temVendas)
            ExecutaSql(db, QStringLiteral("SET GENERATOR GNT_COD_VENDA TO %1").arg(maior));
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Gerador das vendas após a inutilização: ") + Texto(e));
    }
}

// Steps 7 and 8 for an accepted answer `r`: every number of the range is
// recorded as a single voided number is (the accountant's package lists the
// voided numbers from these rows). A start that completes an earlier run
// (`completa`) keeps what that run recorded of a sale and only finishes its
// stock. Throws on a database error.
void GravaInutilizacao(const QSqlDatabase& db, int ini, int fim, int serie,
                       const TRespostaInutilizacao& r, bool completa) {
    for (int n = ini; n <= fim; ++n) {
        if (const std::optional<int> venda = BuscaVendaNumero(db, n, serie, CodEmpresa)) {
            if (completa && JaInutilizada(db, *venda))
                DevolveEstoqueVenda(*venda, false);
            else if (r.cStat == 563)
                MarcaInutilizada(*venda, r, 102,
                                 QStringLiteral("Inutilização de número homologado"));
            else
                MarcaInutilizada(*venda, r, r.cStat, r.xMotivo);
        } else {
            CriaVendaInutilizada(db, n, serie, r);
        }
        RegistraNumerosInutilizados(db, n, n, r);
    }
}

} // namespace

void TFrmGerenciador::cmd_inutilizar_nfceClick() {
    InutilizaSequencia(*this);
}

void InutilizaSequencia(TFrmGerenciador& janela) {
    const TLinhaNFce* atual = janela.Atual();
    const QString numeroAtual = atual ? QString::number(atual->NFCE_NUM) : QString();
    // 1.
    const std::optional<QString> textoIni = Pergunta(QStringLiteral("Seq. início"), numeroAtual);
    if (!textoIni)
        return;
    const std::optional<QString> textoFim = Pergunta(QStringLiteral("Seq. fim"), numeroAtual);
    if (!textoFim)
        return;
    const std::optional<QString> justificativa =
        Pergunta(QStringLiteral("Justificativa"), kJustificativaPadrao);
    if (!justificativa)
        return;
    // 2.
    const QString caption = QStringLiteral("Gerenciamento de NFC-e ") + VersaoBanco;
    int numeros[2] = {0, 0};
    const QString* textos[2] = {&*textoIni, &*textoFim};
    for (int i = 0; i < 2; ++i) {
        const QString t = textos[i]->trimmed();
        bool ok = false;
        numeros[i] = t.toInt(&ok);
        if (t.isEmpty() || (ok && numeros[i] < 1)) {
            MostraMensagem(QStringLiteral("A sequência Inícial e Final deve ser informada!"),
                           caption, QStringLiteral("INFO"));
            return;
        }
        if (!ok) {
            MostraMensagem(QStringLiteral("Informe a sequência Inícial e Final corretamente!"),
                           caption, QStringLiteral("INFO"));
            return;
        }
    }
    if (justificativa->trimmed().size() < 15) {
        MostraMensagem(QStringLiteral("A justificativa deve conter no mínimo 15 caracteres!"),
                       caption, QStringLiteral("INFO"));
        return;
    }
    const int ini = numeros[0];
    const int fim = numeros[1];
    if (FaixaInvertida(ini, fim)) {
        MostraMensagem(kFaixaInvertida, caption, QStringLiteral("INFO"));
        return;
    }
    // 3.
    const int serie = atual && atual->NFCE_SERIE >= 1 ? atual->NFCE_SERIE : 1;
    const int ano = AnoReferencia(atual ? atual->DATA_VEN.startOfDay() : QDateTime());
    // 4. The answer's status decides, not the exception.
    try {
        DM->ConfiguraNFCe();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Inutilização, configuração: ") + Texto(e));
    }
    // A number that a receipt holds is never voided: nothing is sent.
    try {
        const QString emUso = NumeroEmUso(DM->IBDatabase.Banco(), ini, fim, serie);
        if (!emUso.isEmpty()) {
            MostraMensagem(emUso, caption, QStringLiteral("INFO"));
            return;
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Inutilização %1 a %2, verificação: ").arg(ini).arg(fim) +
                 Texto(e));
        MostraMensagem(Texto(e), TituloAplicacaoVELK(), QStringLiteral("ERRO"));
        return;
    }
    // Written down before it leaves: a run ended after the authority's answer
    // is completed at the next start.
    const TPedidoInutilizacao pedido{serie, ini, fim, ano, *justificativa};
    const QSqlDatabase db = DM->IBDatabase.Banco();
    try {
        MarcaPedido(db, pedido);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Inutilização %1 a %2, pedido: ").arg(ini).arg(fim) + Texto(e));
        MostraMensagem(Texto(e), TituloAplicacaoVELK(), QStringLiteral("ERRO"));
        return;
    }
    const std::exception_ptr falha = PedeInutilizacao(*justificativa, ano, serie, ini, fim);
    // 5-9.
    const velk::TNFeInutilizacao& inut = DM->NFCe.WebServices().Inutilizacao();
    // The request never reached the authority: no status to speak of, say why.
    if (falha && inut.cStat() == 0 && DM->NFCe.SSL().InternalErrorCode() != 0) {
        QString erro;
        try {
            std::rethrow_exception(falha);
        } catch (const std::exception& e) {
            erro = Texto(e);
        } catch (...) {
        }
        GravaLog(
            QStringLiteral("Inutilização %1 a %2 sem conexão: %3").arg(ini).arg(fim).arg(erro));
        DesmarcaPedido(db, pedido);
        MostraMensagem(QStringLiteral("Sem conexão com o Servidor SEFAZ, a inutilização não foi "
                                      "enviada!\r\n\r\n") +
                           erro +
                           QStringLiteral("\r\n\r\nVerifique o status da internet;\r"
                                          "Tente novamente em alguns instantes!\r"),
                       TituloAplicacaoVELK(), QStringLiteral("ERRO"));
        janela.BtnOkClick();
        return;
    }
    try {
        const int cStat = inut.cStat();
        if (!Aceita(cStat, ini, fim)) {
            // Refused: nothing of it to complete at the next start. Without
            // an answer (0) the authority may hold it: the start asks again.
            if (cStat != 0)
                DesmarcaPedido(db, pedido);
            if (cStat == 256)
                throw std::runtime_error(
                    FaixaJaInutilizada(ini, fim, inut.xMotivo()).toStdString());
            throw std::runtime_error(QStringLiteral("Código:%1  Motivo: %2")
                                         .arg(cStat)
                                         .arg(inut.xMotivo())
                                         .toStdString());
        }
        // 7, 8.
        GravaInutilizacao(db, ini, fim, serie, RespostaDaInutilizacao(), false);
        MostraMensagem(MensagemResultado(), TituloAplicacaoVELK(), QStringLiteral("INFO"));
        // 9.
        RealinhaNumeracao(db);
        // Recorded whole; a record that failed above keeps the request for
        // the next start.
        DesmarcaPedido(db, pedido);
    } catch (const std::exception& e) {
        const QString texto = Texto(e);
        GravaLog(QStringLiteral("Inutilização %1 a %2: %3").arg(ini).arg(fim).arg(texto));
        MostraMensagem(texto.contains(QStringLiteral("Código:0"))
                           ? QStringLiteral("O Servidor SEFAZ retornou Código:0\r\n\r\n"
                                            "Verifique se o Servidor SEFAZ esta on-line;\r"
                                            "Verifique o status da internet;\r"
                                            "Verifique a instalação e validade do Certificado "
                                            "Digital;\r\r"
                                            "Tente novamente em alguns instantes!\r")
                           : texto,
                       TituloAplicacaoVELK(), QStringLiteral("ERRO"));
    }
    // 10.
    janela.BtnOkClick();
}

void AcertaInutilizacoesPedidas() {
    if (!DM)
        return;
    std::vector<TPedidoInutilizacao> pedidos;
    const QSqlDatabase db = DM->IBDatabase.Banco();
    try {
        TTransacao t(db);
        for (const QSqlRecord& r :
             LinhasSql(db,
                       QStringLiteral("SELECT NFCE_SERIE, NFCE_NUM_INI, NFCE_NUM_FIN, ANO, "
                                      "JUSTIFICATIVA FROM NFCE_INUTILIZACAO_PEDIDA WHERE COD_EMP = "
                                      ":COD_EMP ORDER BY DATA_PEDIDO"),
                       {{"COD_EMP", CodEmpresa}}))
            pedidos.push_back({r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(),
                               r.value(3).toInt(), r.value(4).toString()});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Inutilizações pedidas: ") + Texto(e));
        return;
    }
    if (pedidos.empty())
        return;
    // Without internet the start has said so once; the requests stay.
    if (!InternetAtiva)
        return;
    try {
        DM->ConfiguraNFCe();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Inutilizações pedidas, configuração: ") + Texto(e));
        return;
    }
    const velk::TNFeInutilizacao& inut = DM->NFCe.WebServices().Inutilizacao();
    for (const TPedidoInutilizacao& p : pedidos) {
        if (FaixaInvertida(p.Ini, p.Fim)) {
            GravaLog(QStringLiteral("Inutilização %1 a %2 pedida descartada: faixa invertida")
                         .arg(p.Ini)
                         .arg(p.Fim));
            DesmarcaPedido(db, p);
            continue;
        }
        // The same request again: a range the authority already voided is
        // answered as such (563, 206, 256) and recorded here.
        PedeInutilizacao(p.Justificativa, p.Ano, p.Serie, p.Ini, p.Fim);
        const int cStat = inut.cStat();
        const QString resposta = QStringLiteral("%1 - %2").arg(cStat).arg(inut.xMotivo());
        if (cStat == 0) {
            GravaLog(QStringLiteral("Inutilização %1 a %2 pedida mantida, sem resposta")
                         .arg(p.Ini)
                         .arg(p.Fim));
            continue;
        }
        if (!Aceita(cStat, p.Ini, p.Fim)) {
            GravaLog(QStringLiteral("Inutilização %1 a %2 pedida recusada na partida: %3")
                         .arg(p.Ini)
                         .arg(p.Fim)
                         .arg(resposta));
            DesmarcaPedido(db, p);
            continue;
        }
        try {
            GravaInutilizacao(db, p.Ini, p.Fim, p.Serie, RespostaDaInutilizacao(), true);
            RealinhaNumeracao(db);
            DesmarcaPedido(db, p);
            GravaLog(QStringLiteral("Inutilização %1 a %2 pedida gravada na partida: %3")
                         .arg(p.Ini)
                         .arg(p.Fim)
                         .arg(resposta));
            AnotaAcertoNaPartida(
                p.Ini == p.Fim
                    ? QStringLiteral("NFC-e %1 inutilizada").arg(p.Ini)
                    : QStringLiteral("NFC-e %1 a %2 inutilizadas").arg(p.Ini).arg(p.Fim));
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Inutilização %1 a %2 pedida mantida: ").arg(p.Ini).arg(p.Fim) +
                     Texto(e));
        }
    }
}
