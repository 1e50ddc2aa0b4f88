// Repairs of the sales tables at every start, before anyone sells: receipts
// sharing an access key or a number, abandoned sales, issued receipts without
// a total, duplicate rejections without key, and a few status fields. Every
// step stands alone: its error is logged and the next step runs. Each changed
// row is committed on its own, so a failure never leaves a sale half-changed.
#include "Func.h"
#include "UAutorizacaoXml.h"
#include "UCarrega.h"
#include "UDM.h"
#include "UFimVenda.h"
#include "UFisChaveAcesso.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFuncoes.h"
#include "ULog.h"
#include "URelogio.h"
#include "URenumeraVenda.h"
#include "USincronia.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// All rows of a query, read before any of them is changed.
std::vector<QSqlRecord> Linhas(const QSqlDatabase& db, const QString& sql,
                               ParametrosSql parametros = {}) {
    TTransacao t(db);
    std::vector<QSqlRecord> linhas = RegistrosSql(db, sql, parametros);
    t.Commit();
    return linhas;
}

// Runs one step; its error is logged and ends only that step.
void Passo(const char* nome, const std::function<void()>& passo) {
    try {
        passo();
    } catch (const std::exception& e) {
        GravaLog(
            QStringLiteral("Reparo de vendas (%1): %2").arg(QString::fromUtf8(nome), Texto(e)));
    }
}

// Runs `reparo` for each row; an error skips only that row. The first column
// names the row in the log.
void CadaLinha(const std::vector<QSqlRecord>& linhas, const char* oque,
               const std::function<void(const QSqlRecord&)>& reparo) {
    for (const QSqlRecord& r : linhas) {
        try {
            reparo(r);
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Reparo de %1 (%2): %3")
                         .arg(QString::fromUtf8(oque), r.value(0).toString(), Texto(e)));
        }
    }
}

// A sale and its items and payments, in the caller's transaction.
void ApagaVenda(const QSqlDatabase& db, const QVariant& codVen) {
    ExecutaSql(db, QStringLiteral("DELETE FROM ITENS_VENDA WHERE COD_VEN=:CODVEN"),
               {{"CODVEN", codVen}});
    ExecutaSql(db, QStringLiteral("DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA=:CODVEN"),
               {{"CODVEN", codVen}});
    ExecutaSql(db, QStringLiteral("DELETE FROM VENDAS WHERE COD_VEN=:CODVEN"),
               {{"CODVEN", codVen}});
}

// The terminal's next number never falls behind a number already in VENDAS.
void AcertaNumeroCaixa(const QSqlDatabase& db) {
    TTransacao t(db);
    ExecutaSql(db, QStringLiteral("UPDATE CAIXA C SET C.NFCE_NUMERO = (SELECT MAX(NFCE_NUM)+1 AS "
                                  "NNUM FROM VENDAS) WHERE (SELECT MAX(NFCE_NUM)+1 AS NNUM FROM "
                                  "VENDAS WHERE CHAVE_NFCE IS NOT NULL) > C.NFCE_NUMERO"));
    t.Commit();
}

// A row that is an authorised receipt: the number belongs to it.
const QString kAutorizada = QStringLiteral("CHAVE_NFCE IS NOT NULL AND NFCE_PROTOCOLO IS NOT NULL");

// A renumbered receipt becomes an offline receipt not yet sent, which the
// resend job and the NFC-e manager send later.
void Renumera(const QSqlDatabase& db, const QVariant& codVen, bool chaveProvisoria) {
    TTransacao t(db);
    RenumeraVendaNaoEnviada(db, codVen, ProximoCodigo(TCampoCodigo::VENDAS_NFCE_NUM, db),
                            chaveProvisoria);
    t.Commit();
}

} // namespace

// The total vNF of the authorised XML file the fiscal component keeps for a
// sale of that date and key; nothing when there is no such file.
static std::optional<velk::Currency> TotalXmlAutorizado(velk::TFisNFe& nfce, const QDate& data,
                                                        const QString& chave) {
    if (!CarregaNFCeAutorizada(nfce, data, CNPJEmitente, chave))
        return std::nullopt;
    return nfce.NotasFiscais().Items(0).NFe().Total.ICMSTot.vNF;
}

// Groups of a number and series held by more than one sale with a key: what
// the repeated-number repair works on.
const QString kNumerosRepetidos =
    QStringLiteral("SELECT NFCE_NUM, COALESCE(NFCE_SERIE, -1) FROM VENDAS GROUP BY NFCE_NUM, "
                   "NFCE_SERIE HAVING COUNT(CHAVE_NFCE) > 1");

void TDM::ReparaNFCeEmitidas() {
    // Both grouping repairs read every sale. A repeated key needs two keyed
    // sales of one number and series, so when no number repeats neither has
    // work: one pass over the sales then stands for both.
    bool repetidos = true;
    Passo("número repetido",
          [&] { repetidos = !Linhas(IBDatabase.Banco(), kNumerosRepetidos).empty(); });
    if (repetidos) {
        Passo("chave repetida", [this] { ReparaChaveDuplicada(); });
        Passo("número repetido", [this] { ReparaNumeroDuplicado(); });
    }
    Passo("vendas abandonadas", [this] { ApagaVendasAbandonadas(); });
    Passo("vendas sem total", [this] { ReparaTotalSemValor(); });
    Passo("duplicidade sem chave", [this] { ReparaDuplicidadeSemChave(); });
}

void TDM::ReparaChaveDuplicada() {
    QSqlDatabase db = IBDatabase.Banco();
    const std::vector<QSqlRecord> grupos =
        Linhas(db, QStringLiteral("SELECT NFCE_NUM, CHAVE_NFCE FROM VENDAS GROUP BY NFCE_NUM, "
                                  "NFCE_SERIE, CHAVE_NFCE, NFCE_PROTOCOLO HAVING "
                                  "COUNT(CHAVE_NFCE) > 1"));
    if (grupos.empty())
        return;
    ConfiguraNFCe();
    const QDate limite = velk::Hoje().addDays(-31);
    CadaLinha(grupos, "chave repetida", [&](const QSqlRecord& g) {
        TextoCarrega(QStringLiteral("Validando NFC-e: ") + g.value(0).toString());
        const QString chave = g.value(1).toString();
        const std::vector<QSqlRecord> vendas =
            Linhas(db,
                   QStringLiteral("SELECT COD_VEN, DATA_VEN, NFCE_NUM, TOTAL_VEN FROM VENDAS "
                                  "WHERE CHAVE_NFCE=:CHAVE_NFCE ORDER BY COD_VEN"),
                   {{"CHAVE_NFCE", chave}});
        if (vendas.empty())
            return;
        const std::optional<velk::Currency> vNF =
            TotalXmlAutorizado(NFCe, vendas.front().value(1).toDate(), chave);
        if (!vNF)
            return;
        const auto total = [](const QSqlRecord& r) { return ValorMonetario(r.value(3)); };
        if (std::none_of(vendas.begin(), vendas.end(),
                         [&](const QSqlRecord& r) { return total(r) == *vNF; }))
            return;
        for (const QSqlRecord& v : vendas) {
            if (total(v) == *vNF)
                continue;
            if (limite > v.value(1).toDate()) {
                TTransacao t(db);
                ApagaVenda(db, v.value(0));
                t.Commit();
            } else {
                // Not the receipt of the file: it is issued again under a new
                // number, with a placeholder key.
                Renumera(db, v.value(0), true);
            }
        }
    });
    AcertaNumeroCaixa(db);
}

void TDM::ReparaNumeroDuplicado() {
    QSqlDatabase db = IBDatabase.Banco();
    // The series takes part in every query: a number repeats legitimately
    // across series, and an authorised receipt of another series is never touched.
    const std::vector<QSqlRecord> grupos = Linhas(db, kNumerosRepetidos);
    if (grupos.empty())
        return;
    const QDate limite = velk::Hoje().addDays(-31);
    for (const QSqlRecord& g : grupos) {
        const QVariant numero = g.value(0);
        const QVariant serie = g.value(1);
        TextoCarrega(QStringLiteral("Validando NFC-e: ") + numero.toString());
        const QString doGrupo =
            QStringLiteral(" NFCE_NUM=:NFCE_NUM AND COALESCE(NFCE_SERIE, -1)=:NFCE_SERIE ");
        // Old duplicates go, but never an authorised receipt: it is listed
        // first, so it is the one that stays.
        const std::vector<QSqlRecord> antigas =
            Linhas(db,
                   QStringLiteral("SELECT COD_VEN, DATA_VEN, IIF(") + kAutorizada +
                       QStringLiteral(", 1, 0) FROM VENDAS WHERE") + doGrupo +
                       QStringLiteral("AND DATA_VEN<:DATA_VEN ORDER BY 3 DESC, COD_VEN"),
                   {{"NFCE_NUM", numero}, {"NFCE_SERIE", serie}, {"DATA_VEN", limite}});
        for (size_t i = 1; i < antigas.size(); ++i) {
            if (antigas[i].value(2).toInt() == 1)
                continue;
            TTransacao t(db);
            ApagaVenda(db, antigas[i].value(0));
            t.Commit();
        }
        const std::vector<QSqlRecord> autorizadas = Linhas(
            db,
            QStringLiteral("SELECT COD_VEN, DATA_VEN, NFCE_NUM FROM VENDAS WHERE") + doGrupo +
                QStringLiteral("AND ") + kAutorizada + QStringLiteral(" ORDER BY COD_VEN"),
            {{"NFCE_NUM", numero}, {"NFCE_SERIE", serie}});
        std::vector<QSqlRecord> outras;
        if (autorizadas.empty()) {
            outras = Linhas(db,
                            QStringLiteral("SELECT COD_VEN FROM VENDAS WHERE") + doGrupo +
                                QStringLiteral("ORDER BY COD_VEN"),
                            {{"NFCE_NUM", numero}, {"NFCE_SERIE", serie}});
            if (!outras.empty())
                outras.erase(outras.begin()); // the first keeps the number
        } else {
            // The first authorised receipt keeps the number. Another authorised
            // row of that number (a copy of the receipt, or one of another
            // environment) is not renumbered: without its protocol it would
            // be issued a second time, with it never.
            outras = Linhas(db,
                            QStringLiteral("SELECT COD_VEN FROM VENDAS WHERE") + doGrupo +
                                QStringLiteral("AND COD_VEN<>:COD_VEN AND NOT (") + kAutorizada +
                                QStringLiteral(") ORDER BY COD_VEN"),
                            {{"NFCE_NUM", numero},
                             {"NFCE_SERIE", serie},
                             {"COD_VEN", autorizadas.front().value(0)}});
            if (autorizadas.size() > 1)
                GravaLog(QStringLiteral("Reparo de vendas: NFC-e %1 autorizada em %2 vendas; "
                                        "só as não autorizadas são renumeradas")
                             .arg(numero.toString())
                             .arg(autorizadas.size()));
        }
        for (const QSqlRecord& v : outras)
            Renumera(db, v.value(0), false);
    }
    AcertaNumeroCaixa(db);
}

void TDM::ApagaVendasAbandonadas() {
    QSqlDatabase db = IBDatabase.Banco();
    const std::vector<QSqlRecord> vendas =
        Linhas(db,
               QStringLiteral("SELECT COD_VEN FROM VENDAS WHERE CHAVE_NFCE IS NULL AND "
                              "NFCE_PROTOCOLO IS NULL AND DATA_VEN < :DATA_VEN"),
               {{"DATA_VEN", velk::Hoje().addDays(-7)}});
    CadaLinha(vendas, "venda abandonada", [&db](const QSqlRecord& v) {
        TextoCarrega(QStringLiteral("Otimizando registro: ") + v.value(0).toString() +
                     QStringLiteral(", aguarde..."));
        TTransacao t(db);
        ApagaVenda(db, v.value(0));
        t.Commit();
    });
}

void TDM::ReparaTotalSemValor() {
    QSqlDatabase db = IBDatabase.Banco();
    const std::vector<QSqlRecord> vendas =
        Linhas(db, QStringLiteral("SELECT COD_VEN, DATA_VEN, CHAVE_NFCE, NFCE_NUM FROM VENDAS "
                                  "WHERE TOTAL_VEN IS NULL AND NFCE_NUM > 0 AND CHAVE_NFCE IS NOT "
                                  "NULL AND NFCE_PROTOCOLO IS NOT NULL"));
    if (vendas.empty())
        return;
    ConfiguraNFCe();
    CadaLinha(vendas, "total da venda", [this, &db](const QSqlRecord& v) {
        TextoCarrega(QStringLiteral("Validando NFC-e: ") + v.value(3).toString());
        const std::optional<velk::Currency> vNF =
            TotalXmlAutorizado(NFCe, v.value(1).toDate(), v.value(2).toString());
        if (!vNF)
            return;
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET TOTAL_VEN=:TOTAL_VEN WHERE "
                                  "COD_VEN=:COD_VEN"),
                   {{"TOTAL_VEN", vNF->ParaTextoXml(2)}, {"COD_VEN", v.value(0)}});
        t.Commit();
    });
}

void TDM::ReparaDuplicidadeSemChave() {
    QSqlDatabase db = IBDatabase.Banco();
    const std::vector<QSqlRecord> vendas =
        Linhas(db, QStringLiteral("SELECT COD_VEN, NFCE_NUM, NFCE_RETORNO FROM VENDAS WHERE "
                                  "NFCE_CSTAT = 539 AND CHAVE_NFCE IS NULL"));
    CadaLinha(vendas, "duplicidade", [&db](const QSqlRecord& v) {
        TextoCarrega(QStringLiteral("Validando NFC-e: ") + v.value(1).toString());
        // The authority's text carries the existing key after "[chNFe:".
        const QString retorno = v.value(2).toString();
        const qsizetype abre = retorno.indexOf(u'[');
        const QString chave = abre < 0 ? QString() : retorno.mid(abre + 7, 44);
        if (abre < 0 || chave.size() != 44 || !velk::ValidarChaveAcesso(chave)) {
            GravaLog(QStringLiteral("Venda %1 rejeitada por duplicidade sem chave de acesso "
                                    "válida no retorno; não alterada: %2")
                         .arg(v.value(0).toString(), retorno));
            return;
        }
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET CHAVE_NFCE=:CHAVE_NFCE, "
                                  "NFCE_CSTAT=:NFCE_CSTAT, OFFLINE=:OFFLINE, "
                                  "NFCE_CANCELADA=:NFCE_CANCELADA WHERE COD_VEN=:COD_VEN"),
                   {{"CHAVE_NFCE", chave},
                    {"NFCE_CSTAT", 100},
                    {"OFFLINE", 1},
                    {"NFCE_CANCELADA", QStringLiteral("N")},
                    {"COD_VEN", v.value(0)}});
        t.Commit();
    });
}

void TDM::ReparaVendas() {
    QSqlDatabase db = IBDatabase.Banco();
    const auto comando = [&db](const char* nome, const QString& sql) {
        Passo(nome, [&] {
            TTransacao t(db);
            ExecutaSql(db, sql);
            t.Commit();
        });
    };
    // 6.
    comando("nome do cliente", QStringLiteral("UPDATE VENDAS SET r04_nome_cliente = 'VENDA AO "
                                              "CONSUMIDOR' WHERE r04_nome_cliente IS NULL"));
    // 7. STARTING WITH selects what LIKE 'Cliente : %' does, through the
    //    index of the name.
    Passo("prefixo do cliente", [&db] {
        const std::vector<QSqlRecord> vendas =
            Linhas(db,
                   QStringLiteral("SELECT COD_VEN, R04_NOME_CLIENTE FROM VENDAS WHERE "
                                  "r04_nome_cliente STARTING WITH :r04_nome_cliente"),
                   {{"r04_nome_cliente", QStringLiteral("Cliente : ")}});
        CadaLinha(vendas, "nome do cliente", [&db](const QSqlRecord& v) {
            TTransacao t(db);
            ExecutaSql(db,
                       QStringLiteral("UPDATE vendas SET r04_nome_cliente = "
                                      "replace(r04_nome_cliente, 'Cliente : ', '') WHERE "
                                      "COD_VEN = :COD_VEN"),
                       {{"COD_VEN", v.value(0)}});
            t.Commit();
        });
    });
    // 8.
    comando("troco negativo", QStringLiteral("UPDATE VENDAS_FORMAS_PAGAMENTO SET VALOR = 0 WHERE "
                                             "COD_FORMA = 2 AND VALOR < 0"));
    // 9. Each receipt marked ends as every cancelled sale does (items, cash
    //    movement, request mark) and is queued for export.
    Passo("canceladas", [&db] {
        TTransacao t(db);
        for (const QSqlRecord& v :
             LinhasSql(db, QStringLiteral("SELECT COD_VEN, CAST(NFCE_RETORNO AS VARCHAR(500)) FROM "
                                          "VENDAS WHERE NFCE_STATUS <> 'Cancelada' AND NFCE_CSTAT "
                                          "= 101 AND CHAVE_NFCE IS NOT NULL AND NFCE_PROTOCOLO IS "
                                          "NOT NULL"))) {
            VendaCancelada(db, v.value(0).toInt(), {101, v.value(1).toString(), std::nullopt});
            ExecutaSql(db,
                       QStringLiteral("UPDATE VENDAS SET EXPORTA_CANCELADA = 1 WHERE COD_VEN = "
                                      ":COD_VEN"),
                       {{"COD_VEN", v.value(0)}});
        }
        t.Commit();
    });
    // 10.
    comando("produtos alterados", QStringLiteral("DELETE FROM PRODUTOS_ALTERADOS"));
}

void RenumeraVendaNaoEnviada(const QSqlDatabase& db, const QVariant& CodVenda, int Numero,
                             bool ChaveProvisoria) {
    // Status code 0, as a contingency receipt that was never sent: the resend
    // job passes over a null one.
    const QString sql = QStringLiteral("UPDATE VENDAS SET OFFLINE=1, NFCE_STATUS='Não enviada', "
                                       "NFCE_NUM=:NFCE_NUM, NFCE_PROTOCOLO=NULL, NFCE_CSTAT=0") +
                        (ChaveProvisoria ? QStringLiteral(", CHAVE_NFCE=:CHAVE_NFCE") : QString()) +
                        QStringLiteral(" WHERE COD_VEN=:COD_VEN");
    if (ChaveProvisoria)
        ExecutaSql(db, sql,
                   {{"NFCE_NUM", Numero},
                    {"CHAVE_NFCE", FormataZeros(44, 0, qint64(velk::GerarCodigoNumerico(Numero)))},
                    {"COD_VEN", CodVenda}});
    else
        ExecutaSql(db, sql, {{"NFCE_NUM", Numero}, {"COD_VEN", CodVenda}});
}
