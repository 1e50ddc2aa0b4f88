/*
 * Records two amounts that bypass the payment grid: advances already paid on the billed account,
 * registered as one cash payment, and the card change, stored as a row. Each step uses a
 * transaction of its own on DM's IBDatabase and ends a std::exception in the log, so the closing
 * is not interrupted. AdiantamentosRegistrados keeps the advances from being registered twice.
 */
#include "UFechaVendaMesa.h"

#include "UBanco.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UECF.h"
#include "UECFBanco.h"
#include "ULog.h"
#include "UVendaAtual.h"

#include <QSqlQuery>

using velk::Currency;

void FazPagamentosAdiantamentos() {
    if (AdiantamentosRegistrados || !DM || !DM->IBDatabase.Connected())
        return;
    try {
        Currency soma;
        {
            // The read has its own block so that its transaction is over before RegistraPagamento
            // is called.
            QSqlDatabase db = DM->IBDatabase.Banco();
            auto t = ecf::NovaTransacao(db);
            QSqlQuery q =
                ExecutaSql(db,
                           QStringLiteral("SELECT COALESCE(SUM(VALOR), 0) FROM "
                                          "ADIANTAMENTO_CONTA_CLIENTE WHERE CODIGO = :COD"),
                           {{"COD", CodContaFaturada}});
            // COALESCE turns the NULL that SUM gives over no rows into 0; advances of 30.00 and
            // 20.00 give 50.00.
            if (q.next())
                soma = ValorMonetario(q.value(0));
            // Releases the open SELECT before its transaction is committed.
            q.finish();
            t->Commit();
        }
        const int forma = DM->BuscaFormaPagamento(QStringLiteral("DN"));
        const QString indice = DM->BuscaIndiceForma(forma);
        RegistraPagamento(TipoEmissor, NumeroCOO, NumeroCCF, soma, indice,
                          QStringLiteral("DINHEIRO"), QStringLiteral("N"), forma);
        // Set only once the payment is registered: a failure before this leaves it false, and a
        // later call tries again.
        AdiantamentosRegistrados = true;
    } catch (const std::exception& e) {
        // The advances stay in the amount due; the cashier takes them in the grid.
        GravaLog(QStringLiteral("Adiantamentos da mesa não registrados: ") +
                 QString::fromUtf8(e.what()));
    }
}

void GravaTrocoCartaoH2(Currency Valor) {
    try {
        // The lookups come before the transaction is opened, so it spans only the INSERT.
        const QString cpf =
            DM->RetornaStringTabela("CNPJ_CLI", "CLIENTE", false, CodClienteVenda, "COD_CLI");
        const QString cnpj = ConfIni::Le(ConfIni::TefTrocoCNPJ);
        const QString titulo = ConfIni::Le(ConfIni::TefTrocoTITULO);
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = ecf::NovaTransacao(db);
        ExecutaSql(db,
                   QStringLiteral("INSERT INTO TROCO_CARTAO_H2 (COD_EMP, COD_CAI, COO, CCF, DIA, "
                                  "VALOR, CNPJ, CPF, TIT) VALUES (:CODEMP, :CODCAI, :COO, :CCF, "
                                  ":DIA, :VALOR, :CNPJ, :CPF, :TIT)"),
                   {{"CODEMP", CodEmpresa},
                    {"CODCAI", CodCaixa},
                    {"COO", NumeroCOO},
                    {"CCF", NumeroCCF},
                    {"DIA", DataMovimentoECF()},
                    {"VALOR", ecf::Decimal(Valor)},
                    {"CNPJ", cnpj},
                    {"CPF", cpf},
                    {"TIT", titulo}});
        t->Commit();
    } catch (const std::exception& e) {
        // Only this record is lost; the sale is finished.
        GravaLog(QStringLiteral("Troco do cartão não gravado: ") + QString::fromUtf8(e.what()));
    }
}
