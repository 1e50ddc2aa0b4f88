// Reprint from the stored files, restore from the database, support repairs.
#include "MundoGerenciador.h"
#include "UDM.h"
#include "UECF.h"
#include "UFisTabelaMemoria.h"
#include "URelogio.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using teste::MundoGerenciador;
using teste::NotaTeste;
using ::testing::HasSubstr;
using ::testing::Not;
using velk::teste::RoteiroModal;

namespace {

// A file that can't be opened reads as an empty array, the same as an empty file. Comparing the
// result with a non-empty XML therefore also proves that the file exists.
QByteArray Le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so earlier content is replaced. The folder must already exist, because
// QFile creates no directories. A failed ASSERT_TRUE returns from this helper only: the failure is
// recorded, but the calling test goes on.
void Grava(const QString& arquivo, const QByteArray& dados) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << arquivo.toStdString();
    f.write(dados);
}

// Reads the report's in-memory data, not a file, so the text is whatever the table holds at the
// moment of the call. Call it after the print to be checked and before the next one.
QString Mensagem0() {
    return DM->DANFce.Dados()
        .Tabela(QStringLiteral("Parametros"))
        .Texto(QStringLiteral("Mensagem0"));
}

} // namespace

// A reprint shows the change of its own receipt: one paid exactly has no
// change line even right after a sale with change was issued.
TEST(GerenciadorImpressao, ReimpressaoMostraOTrocoDoProprioRecibo) {
    MundoGerenciador m;
    using velk::Currency;
    // One cash payment of 29,00 and nothing to give back. This sale is issued first on purpose:
    // when it is reprinted, the latest sale is the one with change, so a change value left over
    // from that sale would show up here.
    const int exata =
        m.emissao().NovaVenda({1, 2, 3}, Currency::DeInteiro(10), Currency::DeInteiro(1),
                              {{1, QStringLiteral("DINHEIRO"), Currency::DeInteiro(29)}}, {});
    ASSERT_TRUE(EmiteNFCe(exata, false));
    const teste::NotaEmitida comTroco = m.Emite(); // 50,00 for 29,00
    auto f = m.Abre();
    const struct {
        int venda;
        const char* pago;
        const char* troco; // null: no change line
    } casos[] = {{exata, "VALOR PAGO R$ 29,00", nullptr},
                 {comTroco.venda, "VALOR PAGO R$ 50,00", "21,00"}};
    for (const auto& c : casos) {
        // The cases carry sale codes, but the list is searched by receipt number, which is known
        // only after the issue and so is read back from the sale.
        MundoGerenciador::Seleciona(
            *f, m.emissao().coluna(c.venda, QStringLiteral("NFCE_NUM")).toInt());
        m.vistas.clear();
        {
            RoteiroModal roteiro;
            // The answer is scripted before the click because the window opens and closes inside
            // the call. What it showed is then read from m.vistas.
            m.Responde(roteiro);
            f->cmd_imprimir_nfceClick();
        }
        ASSERT_EQ(m.vistas.size(), 1);
        ASSERT_EQ(m.vistas[0].titulo, QStringLiteral("Visualização"));
        const std::string texto = MundoGerenciador::TextoDaUltimaImpressao().toStdString();
        EXPECT_THAT(texto, HasSubstr("FORMA PAGAMENTO Dinheiro")) << texto;
        if (c.troco) {
            // The labels, then the values: the change follows the amount paid.
            EXPECT_THAT(texto, HasSubstr("Dinheiro Troco R$")) << texto;
            // Amount paid and change must stand side by side: 50,00 paid for 29,00 gives "VALOR
            // PAGO R$ 50,00 21,00". Looking for "21,00" alone could match some other value on the
            // receipt.
            EXPECT_THAT(texto, HasSubstr(std::string(c.pago) + ' ' + c.troco)) << texto;
        } else {
            EXPECT_THAT(texto, HasSubstr(c.pago)) << texto;
            EXPECT_THAT(texto, Not(HasSubstr("Troco"))) << texto;
        }
    }
}

// The file of a late authorisation, a file restored from this company's
// stored XML, a cancelled receipt, a voided number, a damaged file.
TEST(GerenciadorImpressao, ReimpressaoERestauracao) {
    MundoGerenciador m;
    const teste::NotaEmitida a = m.Emite();
    // Sold on 31/03, authorised on 01/04: only April's folder has the file.
    m.sql(QStringLiteral("UPDATE VENDAS SET DATA_VEN = '2025-03-31', NFCE_DATA_AUT = "
                         "'2025-04-01 00:10:00' WHERE COD_VEN = %1;")
              .arg(a.venda));
    DM->ConfiguraNFCe();
    const QDateTime abril(QDate(2025, 4, 1), QTime(0, 10));
    // The same key gives two paths, one from the sale date and one from the authorisation date.
    // The ASSERT_NE below matters: if both were equal, finding the file would not show which date
    // was used.
    const QString marco = TFrmGerenciador::ArquivoNFe(QDate(2025, 3, 31).startOfDay(), a.chave);
    const QString arquivoAbril = TFrmGerenciador::ArquivoNFe(abril, a.chave);
    ASSERT_NE(marco, arquivoAbril);
    // Copies at the sale-date path and at the path for the current clock are removed before
    // April's file is written, so a successful print can only have used the authorisation date.
    QFile::remove(marco);
    QFile::remove(TFrmGerenciador::ArquivoNFe(velk::Agora(), a.chave));
    Grava(arquivoAbril, a.xml);
    auto f = m.Abre();
    f->ui.txt_busca->setText(QString::number(a.numero));
    f->BtnOkClick();
    ASSERT_EQ(f->QNFce.rowCount(), 1);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro, true, {}, QStringLiteral("gerenciador-reimpressao"));
        f->cmd_imprimir_nfceClick();
    }
    ASSERT_EQ(m.vistas.size(), 1);
    // This title marks the preview; the failing cases at the end of the test show a message under
    // another title instead.
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Visualização"));
    EXPECT_THAT(Mensagem0().toStdString(), Not(HasSubstr("NFE CANCELADA")));
    EXPECT_FALSE(DM->DANFce.MostraPreview());

    // The file is gone; another company has a receipt of the same number and
    // series: this company's stored XML comes back, under a rename.
    QFile::remove(arquivoAbril);
    NotaTeste outra;
    outra.numero = a.numero;
    outra.empresa = 2;
    // Its content differs from the first receipt's on purpose. A lookup by number and series alone
    // could bring back this text, and the byte comparison with a.xml below would then fail.
    outra.xml = "<outra-empresa/>";
    m.Nota(outra);
    m.vistas.clear();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        // The double click on the row has to lead to the same reprint as the button, here with the
        // file missing so that the restore runs first.
        f->ui.DBGrid1->doubleClicked(f->QNFce.index(0, 0));
    }
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Visualização"));
    EXPECT_EQ(Le(arquivoAbril), a.xml);

    // Cancelled: written as the receipt's own files, printed as cancelled.
    m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_CANCELADA = 'S', NFCE_STATUS = 'Cancelada', "
                         "NFCE_CSTAT = 101 WHERE COD_VEN = %1;")
              .arg(a.venda));
    QFile::remove(arquivoAbril);
    // The sale was changed by SQL behind the form's back, so the search is run again to load the
    // cancelled state into the list before printing.
    f->BtnOkClick();
    m.vistas.clear();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro, true, {}, QStringLiteral("gerenciador-reimpressao-cancelada"));
        f->cmd_imprimir_nfceClick();
    }
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Visualização"));
    EXPECT_THAT(Mensagem0().toStdString(), HasSubstr("NFE CANCELADA"));
    EXPECT_EQ(Le(arquivoAbril), a.xml);
    // The restore leaves two files with the same content, differing only in the ending: "-nfe.xml"
    // becomes "-NFeDFe.xml".
    EXPECT_EQ(Le(QString(arquivoAbril)
                     .replace(QStringLiteral("-nfe.xml"), QStringLiteral("-NFeDFe.xml"))),
              a.xml);

    // A voided number without any XML, and an empty file.
    NotaTeste inut;
    inut.numero = 1290;
    inut.cancelada = QStringLiteral("S");
    inut.status = QStringLiteral("Inutilizada");
    inut.cstat = 102;
    inut.protocolo.clear();
    m.Nota(inut);
    NotaTeste vazia;
    vazia.numero = 1291;
    m.Nota(vazia);
    // The file exists with zero bytes, which must be reported as empty or damaged, with its path
    // in the message. Receipt 1290 gets no file here and must be reported as not existing.
    Grava(TFrmGerenciador::ArquivoNFe(vazia.dataVen.startOfDay(), MundoGerenciador::Chave(1291)),
          QByteArray());
    const struct {
        int numero;
        QString titulo;
        QString texto;
    } erros[] = {
        {1290, QStringLiteral("VELK NFC-e"),
         QStringLiteral("NFC-e Inutilizada!\r\rArquivo XML não existe!")},
        {1291, QStringLiteral("VELK NFCe 1271"),
         QStringLiteral("Arquivo XML vazio ou corrompido, verifique!\r\r") +
             TFrmGerenciador::ArquivoNFe(vazia.dataVen.startOfDay(),
                                         MundoGerenciador::Chave(1291)) +
             QStringLiteral("\r\r")},
    };
    for (const auto& e : erros) {
        f->ui.txt_busca->setText(QString::number(e.numero));
        f->BtnOkClick();
        m.vistas.clear();
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->cmd_imprimir_nfceClick();
        ASSERT_EQ(m.vistas.size(), 1);
        EXPECT_EQ(m.vistas[0].titulo, e.titulo);
        // Only the beginning is compared, so the message may carry more detail after the expected
        // text.
        EXPECT_TRUE(m.vistas[0].texto.startsWith(e.texto)) << m.vistas[0].texto.toStdString();
    }
}

// Another user is refused by the four repairs.
TEST(GerenciadorSuporte, OutroUsuarioNaoRepara) {
    MundoGerenciador m;
    NotaTeste n;
    n.numero = 77;
    m.Nota(n);
    auto f = m.Abre();
    for (QAction* acao : {f->ui.C2, f->ui.Z1, f->ui.R1, f->ui.E1}) {
        m.vistas.clear();
        RoteiroModal roteiro;
        m.Responde(roteiro);
        acao->trigger();
        // Exactly one window per action: the refusal comes at once, with no confirmation question
        // before it.
        ASSERT_EQ(m.vistas.size(), 1) << acao->objectName().toStdString();
        EXPECT_EQ(m.vistas[0].texto, QStringLiteral("Operação não permitida!"));
        EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("VELK NFCe 1271"));
    }
    // The row still being there shows that the delete did nothing, and OFFLINE still at 0 that the
    // mark as not authorised did nothing.
    EXPECT_EQ(m.valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE NFCE_NUM = 77")).toInt(),
              1);
    EXPECT_EQ(m.valor(QStringLiteral("SELECT OFFLINE FROM VENDAS WHERE NFCE_NUM = 77")).toInt(), 0);
}

// Mark as not authorised, zero the change, restore, delete: all or nothing.
TEST(GerenciadorSuporte, ReparosDoSuporte) {
    MundoGerenciador m;
    // With this global user code the repairs are carried out; the test above does not set it and
    // is refused.
    CodUsuario = 4826;
    const int venda = m.emissao().VendaPadrao();
    // The receipt is made by SQL instead of being issued, and no XML is stored with it. The
    // restore step further down depends on that. The authorisation time must match the one used
    // for the file path below.
    m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_NUM = 88, NFCE_SERIE = 1, CHAVE_NFCE = '%1', "
                         "NFCE_PROTOCOLO = '131250000000088', NFCE_CANCELADA = 'N', OFFLINE = 0, "
                         "NFCE_STATUS = 'Autorizada', NFCE_CSTAT = 100, NFCE_DATA_AUT = "
                         "'2025-03-14 10:21:00' WHERE COD_VEN = %2;")
              .arg(MundoGerenciador::Chave(88))
              .arg(venda));
    DM->ConfiguraNFCe();
    const QString arquivo = TFrmGerenciador::ArquivoNFe(
        QDateTime(QDate(2025, 3, 14), QTime(10, 21)), MundoGerenciador::Chave(88));
    // A recognisable text rather than a real receipt, so that overwriting or deleting the file is
    // noticed.
    Grava(arquivo, "<nfeProc>copia unica</nfeProc>");
    auto f = m.Abre();
    MundoGerenciador::Seleciona(*f, 88);
    // Scripts two windows, so it suits the repairs that ask and then report. The deletions below
    // script a single answer and therefore don't use it.
    const auto executa = [&](QAction* acao) {
        RoteiroModal roteiro;
        m.Responde(roteiro); // the question
        m.Responde(roteiro); // the outcome
        acao->trigger();
    };
    // Not authorised: eligible again, protocol kept.
    executa(f->ui.C2);
    // The list also holds the question, so the outcome is the last entry.
    EXPECT_EQ(m.vistas.last().texto,
              QStringLiteral("NFC-e definida como Não Autorizada com Sucesso!"));
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).toString(),
              QStringLiteral("131250000000088"));
    // The change row goes to zero, the other payments stay.
    MundoGerenciador::Seleciona(*f, 88);
    executa(f->ui.Z1);
    EXPECT_EQ(m.vistas.last().texto, QStringLiteral("Troco Zerado com Sucesso!"));
    // SUM over no rows is null and would also read as 0.0. The count of two payments further down
    // is what shows that the change row was zeroed and not removed.
    EXPECT_EQ(
        m.valor(QStringLiteral("SELECT SUM(VALOR) FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA "
                               "= %1 AND COD_FORMA = 2")
                    .arg(venda))
            .toDouble(),
        0.0);
    EXPECT_EQ(
        m.valor(QStringLiteral("SELECT SUM(VALOR) FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA "
                               "= %1 AND COD_FORMA = 1")
                    .arg(venda))
            .toDouble(),
        50.0);
    // Restore without a stored XML keeps the only copy on disk.
    MundoGerenciador::Seleciona(*f, 88);
    // Cleared so that entry 0 is the question of this repair and not one left by the earlier ones.
    m.vistas.clear();
    executa(f->ui.R1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Restaurar XML do Banco de dados?"));
    EXPECT_EQ(Le(arquivo), QByteArray("<nfeProc>copia unica</nfeProc>"));

    // Delete refused by the database: sale, items and payments stay.
    m.sql(QStringLiteral("CREATE EXCEPTION RECUSA_PAGTO 'exclusão recusada';\n"
                         "SET TERM ^ ;\n"
                         "CREATE TRIGGER RECUSA_PAGTO FOR VENDAS_FORMAS_PAGAMENTO BEFORE DELETE AS "
                         "BEGIN EXCEPTION RECUSA_PAGTO; END^\n"
                         "SET TERM ; ^\n"));
    DM->IBDatabase.Connect();
    // Counts sale, items and payments in that order, as one list, so that a partial delete shows
    // at a glance: "1", "3", "2" before, all "0" after.
    const auto contagem = [&] {
        return QStringList{
            m.valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE COD_VEN = %1").arg(venda))
                .toString(),
            m.valor(
                 QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = %1").arg(venda))
                .toString(),
            m.valor(
                 QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1")
                     .arg(venda))
                .toString()};
    };
    EXPECT_EQ(contagem(), (QStringList{"1", "3", "2"}));
    MundoGerenciador::Seleciona(*f, 88);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.E1->trigger();
    }
    // The trigger makes the deletion of the payments fail. Sale or items deleted before that point
    // must come back with the rollback, whatever the order of the deletes.
    EXPECT_EQ(contagem(), (QStringList{"1", "3", "2"}));
    // The file must outlive a refused delete, since the disk has no rollback: it may go only once
    // the database has accepted.
    EXPECT_TRUE(QFile::exists(arquivo));
    // Without the trigger the sale goes whole, with its file.
    m.sql(QStringLiteral("DROP TRIGGER RECUSA_PAGTO;"));
    DM->IBDatabase.Connect();
    MundoGerenciador::Seleciona(*f, 88);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.E1->trigger();
    }
    EXPECT_EQ(contagem(), (QStringList{"0", "0", "0"}));
    EXPECT_FALSE(QFile::exists(arquivo));
    // Receipt 88 was the only one in the list, so an empty list shows that the form reloaded it
    // after the delete.
    EXPECT_TRUE(MundoGerenciador::Numeros(*f).isEmpty());
}
