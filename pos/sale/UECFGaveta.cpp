// The cash drawer and the cash addition of the fiscal command layer.
#include "UECF.h"

#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDialog.h"
#include "UFuncoes.h"
#include "ULog.h"
#include "URelogio.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

// Opens the cash drawer through the receipt printer, and records a cash addition and prints its
// receipt. Suprimento drives the addition: it stores the row in a transaction of its own, then
// registers the payment movement, then offers the receipt, so a printing failure cannot undo the
// money already recorded. The drawer and the receipt use separate printer components of DM, and
// terminal, user and printer settings come from shared globals.
QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

// Takes the time from the fiscal device, and falls back to the program clock when the answer does
// not parse as a date.
QDateTime MomentoECF() {
    QDateTime m = QDateTime::fromString(DataHoraECF(TipoEmissor), QStringLiteral("ddMMyyHHmmss"));
    if (!m.isValid())
        return velk::Agora();
    // Qt reads a two-digit year as 19yy: 150324101500 parses as 15/03/1924 and becomes 15/03/2024.
    if (m.date().year() < 2000)
        m = m.addYears(100);
    return m;
}

QStringList LinhasReciboCaixa(const QString& Titulo, const QString& RotuloData,
                              velk::Currency Valor) {
    const QString regua(40, u'-');
    const QString quarenta = QStringLiteral("40");
    return {
        QStringLiteral("  "),
        Centraliza(u' ' + FantasiaEmpresa + u' ', quarenta, QStringLiteral("-")),
        Centraliza(u' ' + CNPJEmitente + u' ', quarenta, QStringLiteral(" ")),
        regua,
        RotuloData + velk::Agora().toString(QStringLiteral("dd/MM/yy HH:mm:ss")),
        regua,
        QStringLiteral("NFC-e CX %1 - Vend: %2 - %3")
            .arg(CodCaixa)
            .arg(CodUsuario)
            .arg(NomeUsuario),
        regua,
        Centraliza(u' ' + Titulo + u' ', quarenta, QStringLiteral("-")),
        regua,
        QStringLiteral("Valor: R$ ") + Valor.ParaTextoBr(2, false),
        regua,
        QStringLiteral("  "),
        QStringLiteral("  "),
    };
}

void ImprimeReciboCaixa(const QString& Titulo, const QString& RotuloData, velk::Currency Valor) {
    TFisRDprint& rd = DM->RDprint1;
    rd.Destino = ConfInstalacao::ImpressoraTexto();
    rd.ModeloImpressora = TFisRDprintModelo::Bobina;
    rd.FonteTamanhoPadrao = TFisRDprintFonte::S20cpp;
    rd.TamanhoQteLinhas = 1;
    rd.TamanhoQteColunas = 55;
    rd.Preview = false;
    // Built before the printer is opened, so an error while composing the text leaves no print job
    // open.
    const QStringList linhas = LinhasReciboCaixa(Titulo, RotuloData, Valor);
    rd.Abrir();
    // Printer rows count from 1, so list index 0 goes to row 1.
    for (int i = 0; i < linhas.size(); ++i)
        rd.Imp(i + 1, 1, linhas[i]);
    rd.Fechar();
}

// Leaves the printer active; the caller must deactivate it.
void AtivaImpressoraCaixa(TFisPosPrinter& impressora) {
    // Port and model are changed only while the printer is inactive.
    impressora.Desativar();
    impressora.SetPorta(QStringLiteral("RAW:") + ImpressoraNFCe);
    // A negative model means none was chosen and gives Epson ESC/POS; 0 is a valid model.
    impressora.SetModelo(ModeloImpressora >= 0 ? TFisPosPrinterModelo(ModeloImpressora)
                                               : ppEscPosEpson);
    impressora.Ativar();
}

void AbreGaveta(int, int) {
    // TipoEmissor is the legacy device kind; 99 = no device.
    if (TipoEmissor == 99 || !DM)
        return;
    TFisPosPrinter& g = *DM->PosPrinterGaveta;
    try {
        AtivaImpressoraCaixa(g);
        g.Imprimir(QStringLiteral("</abre_gaveta>"), false, true, true, 1);
        g.Desativar();
    } catch (const std::exception& e) {
        // Logged and not rethrown, so a drawer that fails to open does not interrupt the caller.
        GravaLog(QStringLiteral("Gaveta não aberta: ") + Texto(e));
        // The failure may have come after activation, so the printer is released here too; an
        // error in this second attempt must not escape the handler.
        try {
            g.Desativar();
        } catch (const std::exception&) {
        }
    }
}

void Suprimento(velk::Currency Valor) {
    // Read once, so the stored row and the payment movement share the same date.
    const QDateTime momento = MomentoECF();
    const int forma = DM->BuscaFormaPagamento(QStringLiteral("DN"));
    const QString descricao = DM->BuscaDescricaoFormaNaECF(forma);
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        // Ends work left open on this connection before the new transaction; that work stays
        // committed even if the insert fails.
        db.commit();
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("INSERT INTO SUPRIMENTOS_ECF (CODIGO, DATA_HORA, COO, COD_CAI, "
                                  "COD_EMP, VALOR, FORMA_PAGAMENTO, COD_USU) "
                                  "VALUES(GEN_ID(GNT_COD_SUPRIMENTOS_ECF, 1), :DATAHORA, :COO, "
                                  ":CODCAI, :CODEMP, :VALOR, :FP, :CODUSU)"),
                   {{"DATAHORA", momento},
                    {"COO", 0},
                    {"CODCAI", CodCaixa},
                    {"CODEMP", CodEmpresa},
                    {"VALOR", Valor.ParaTextoXml(2)},
                    {"FP", descricao},
                    {"CODUSU", CodUsuario}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao gravar Suprimento: ") + Texto(e));
        MostraMensagem(QStringLiteral("Erro ao gravar Suprimento!"), QStringLiteral("SUPRIMENTO"),
                       QStringLiteral("ERRO"));
        // Without the stored row, no payment movement is registered and no receipt is offered.
        return;
    }
    GravaMeioPagamento(descricao, QStringLiteral("SUPRIMENTO"), 0, Valor, 0, 0, momento.date());
    MostraMensagem(QStringLiteral("Lançamento processado com sucesso!"),
                   QStringLiteral("SUPRIMENTO"), QStringLiteral("INFO"));
    // Declining only skips the receipt; the addition stays recorded.
    if (!MostraMensagem(QStringLiteral("Deseja Imprimir recibo?"), TituloVELK(),
                        QStringLiteral("SUPRIMENTO")))
        return;
    try {
        ImprimeReciboCaixa(QStringLiteral("SUPRIMENTO"), QStringLiteral("Data e Hora: "), Valor);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Recibo de suprimento não impresso: ") + Texto(e));
    }
}
