// Rebuilding sales from NFC-e XML files: a published receipt, receipts made
// by our own writer and authorised by the fake authority, the files that must
// leave no row, the option that rewrites existing sales, and the repair of
// sales sharing a key.
#include "MundoBrindor.h"
#include "MundoGerenciador.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UConsVendasCaixa.h"
#include "UDM.h"
#include "UECF.h"
#include "UFisNFeComponente.h"
#include "UGerenciadorDados.h"
#include "UImportaXML.h"
#include "UImportaXMLDados.h"
#include "URelogio.h"
#include "UVendaAtual.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using teste::MundoGerenciador;
using velk::Currency;
using velk::teste::RoteiroModal;

namespace {

const QString kPublicada = QStringLiteral("nfce_offline_with_retevento.xml");

QString Publicada(const QString& nome) {
    return velk::teste::PastaDados() + QStringLiteral("/nfe/") + nome;
}

// Rows of a query, columns joined by "|".
QStringList Linhas(const QString& sql) {
    const QSqlDatabase db = DM->IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db, sql);
    QStringList r;
    while (q.next()) {
        QStringList c;
        for (int i = 0; i < q.record().count(); ++i)
            c << q.value(i).toString().trimmed();
        r << c.join(u'|');
    }
    q.finish();
    t.Commit();
    return r;
}

// The import window with a folder chosen through its folder dialog.
std::unique_ptr<TfrmImportaXML> AbreComPasta(const QString& pasta, bool atualiza = false) {
    auto f = std::make_unique<TfrmImportaXML>();
    f->show();
    QCoreApplication::processEvents();
    {
        RoteiroModal roteiro;
        roteiro.espera(QString(), [&](QDialog& janela) {
            auto* d = qobject_cast<QFileDialog*>(&janela);
            ASSERT_NE(d, nullptr);
            d->setDirectory(pasta);
            janela.done(QDialog::Accepted);
        });
        f->ui.sDirectoryEdit1Botao->click();
    }
    f->ui.chk_update_nfce_existente->setChecked(atualiza);
    return f;
}

// Presses "Importar" and answers the final message.
void Importa(MundoGerenciador& m, TfrmImportaXML& f) {
    RoteiroModal roteiro;
    m.Responde(roteiro);
    f.ui.Button1->click();
}

QStringList Erros(const TfrmImportaXML& f) {
    QStringList r;
    for (int i = 0; i < f.ui.ListBox2->count(); ++i)
        r << f.ui.ListBox2->item(i)->text();
    return r;
}

struct CnpjDoTeste {
    QString antes = CNPJEmitente;
    explicit CnpjDoTeste(const QString& cnpj) { CNPJEmitente = cnpj; }
    ~CnpjDoTeste() { CNPJEmitente = antes; }
};

} // namespace

TEST(ImportaXML, PublicadaReconstruida) {
    MundoGerenciador m;
    CnpjDoTeste cnpj(QStringLiteral("23285089000185"));
    QTemporaryDir pasta;
    QDir(pasta.path()).mkpath(QStringLiteral("2020/03"));
    const QString arquivo = pasta.path() + QStringLiteral("/2020/03/") + kPublicada;
    ASSERT_TRUE(QFile::copy(Publicada(kPublicada), arquivo));
    // Not an XML: not listed.
    QFile(pasta.path() + QStringLiteral("/leia.txt")).open(QIODevice::WriteOnly);

    auto f = AbreComPasta(pasta.path());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("VELK NFC-e - Importa XML"));
    EXPECT_EQ(f->ui.sDirectoryEdit1->text(), QDir::toNativeSeparators(pasta.path()));
    ASSERT_EQ(f->ui.ListBox1->count(), 1);
    EXPECT_EQ(f->ui.ListBox1->item(0)->text(), arquivo);
    EXPECT_EQ(f->ui.LBContXML->text(), QStringLiteral("1"));
    Importa(m, *f);
    MundoGerenciador::Foto(*f, QStringLiteral("importa-xml-publicada"));
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("VELK NFC-e"));
    EXPECT_EQ(m.vistas[0].texto, QStringLiteral("Importação finalizada!"));
    EXPECT_EQ(Erros(*f), QStringList{QStringLiteral("Importação finalizada...")});
    EXPECT_EQ(f->ContImportar, 0);

    EXPECT_EQ(
        Linhas(QStringLiteral(
            "SELECT NFCE_NUM, CHAVE_NFCE, CAST(TOTAL_VEN AS VARCHAR(20)), NFCE_STATUS, NFCE_CSTAT, "
            "NFCE_AMBIENTE, DATA_VEN, NFCE_PROTOCOLO, OFFLINE, COD_EMP, COD_CAI, "
            "NFCE_SERIE, NFCE_RETORNO, CAST(DESCONTO_VEN AS VARCHAR(20)) FROM VENDAS WHERE "
            "NFCE_NUM = 1305")),
        QStringList{QStringLiteral(
            "1305|41200323285089000185650010000013051817822496|30.00|Autorizada|100|"
            "HOMOLOGACAO|2020-03-11|141200000160021|0|1|1|1|Autorizado o uso da NF-e|0.00")});
    EXPECT_EQ(
        Linhas(
            QStringLiteral("SELECT I.ORDEM, I.COD_PRO, I.CSOSN_V, I.CST_CF_EST_V, I.ICMS_CF_EST_V, "
                           "I.CFOP_VENDAS_CF_EST_V FROM ITENS_VENDA I JOIN VENDAS V ON V.COD_VEN = "
                           "I.COD_VEN WHERE V.NFCE_NUM = 1305 ORDER BY I.ORDEM")),
        (QStringList{QStringLiteral("1|3|500|060|1|5405"), QStringLiteral("2|3|500|060|1|5405"),
                     QStringLiteral("3|8|500|060|1|5405"), QStringLiteral("4|8|500|060|1|5405")}));
    EXPECT_EQ(Linhas(QStringLiteral(
                  "SELECT P.COD_FORMA, CAST(P.VALOR AS VARCHAR(20)) FROM VENDAS_FORMAS_PAGAMENTO P "
                  "JOIN VENDAS V ON "
                  "V.COD_VEN = P.COD_VENDA WHERE V.NFCE_NUM = 1305 ORDER BY P.COD_FORMA DESC")),
              (QStringList{QStringLiteral("4|30.00"), QStringLiteral("2|0.00")}));
    // The stored XML is the file as read; the generator follows the highest code.
    {
        // The text as read (line breaks aside: the reader joins the declaration).
        QFile a(arquivo);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        const auto semQuebras = [](QString t) { return t.remove(u'\n').remove(u'\r').trimmed(); };
        const QStringList xml =
            Linhas(QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE NFCE_NUM = 1305"));
        ASSERT_EQ(xml.size(), 1);
        EXPECT_EQ(semQuebras(xml[0]), semQuebras(QString::fromUtf8(a.readAll())));
    }
    EXPECT_EQ(Linhas(QStringLiteral("SELECT MAX(COD_VEN) FROM VENDAS")),
              Linhas(QStringLiteral("SELECT GEN_ID(GNT_COD_VENDA, 0) FROM RDB$DATABASE")));
}

// Files that must leave no row, each with the line it adds to the error list.
TEST(ImportaXML, ArquivosRecusados) {
    MundoGerenciador m;
    const struct {
        const char* arquivo;
        const char* cnpj;
        int serie;
        const char* linha; // start of the line; the file name follows
    } casos[] = {
        {"nfce_offline_with_retevento.xml", "11222333000181", 1,
         "CNPJ do XML diferente da NFC-e: 1305 - "},
        {"nfce_offline_with_retevento.xml", "23285089000185", 2,
         "SÉRIE do XML diferente da NFC-e: 1 - "},
        // cProd "teste" and "10015300336" are no sale-item product codes.
        {"nfce_signed_with_qrcode.xml", "42530613000180", 1, ""},
        {"nfce_offline_without_qrcode.xml", "33657677000156", 1, ""},
    };
    const int antes = Linhas(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).front().toInt();
    for (const auto& c : casos) {
        CnpjDoTeste cnpj(QString::fromLatin1(c.cnpj));
        const int serieAntes = SerieNFCe;
        SerieNFCe = c.serie;
        const QString arquivo = Publicada(QString::fromLatin1(c.arquivo));
        TfrmImportaXML f;
        f.ImportarNFCe(arquivo);
        SerieNFCe = serieAntes;
        const QStringList erros = Erros(f);
        ASSERT_FALSE(erros.isEmpty()) << c.arquivo;
        EXPECT_TRUE(erros.back().startsWith(QString::fromUtf8(c.linha)))
            << erros.back().toStdString();
        EXPECT_TRUE(erros.back().endsWith(QStringLiteral(" - ") + arquivo))
            << erros.back().toStdString();
        EXPECT_EQ(Linhas(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).front().toInt(), antes)
            << c.arquivo;
        EXPECT_EQ(Linhas(QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA I WHERE NOT EXISTS "
                                        "(SELECT 1 FROM VENDAS V WHERE V.COD_VEN = I.COD_VEN)"))
                      .front(),
                  QStringLiteral("0"));
    }
}

namespace {

// A receipt of our writer, authorised by the fake authority: 4 items of
// 10.00, 50.00 in cash, change 10.00. Returns its sale code.
int VendaAutorizada(MundoGerenciador& m) {
    const int venda = m.emissao().NovaVenda(
        {1, 2, 3, 1}, Currency::DeInteiro(10), Currency(),
        {{1, QStringLiteral("DINHEIRO"), Currency::DeInteiro(50)}}, Currency::DeInteiro(10));
    EXPECT_TRUE(EmiteNFCe(venda, false));
    EmissaoSilenciosa = false;
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("NFCE_STATUS")).toString().trimmed(),
              QStringLiteral("Autorizada"));
    return venda;
}

// The folder the fiscal component keeps the authorised files in.
QString PastaTransmitidas() {
    DM->ConfiguraNFCe();
    return TFrmGerenciador::ArquivoNFe(velk::Agora(), QStringLiteral("x")).section(u'/', 0, -2);
}

} // namespace

TEST(ImportaXML, ReciboProprioComTroco) {
    MundoGerenciador m;
    const int venda = VendaAutorizada(m);
    const int numero = m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt();
    const QString chave = m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString();
    const QStringList itens = Linhas(
        QStringLiteral("SELECT COD_PRO, ORDEM, QUANT, VALOR FROM ITENS_VENDA WHERE COD_VEN = %1 "
                       "AND CANCELADO = 0 ORDER BY ORDEM")
            .arg(venda));
    // The database is lost: the sale goes, the files stay.
    m.sql(QStringLiteral("DELETE FROM ITENS_VENDA; DELETE FROM VENDAS_FORMAS_PAGAMENTO; "
                         "DELETE FROM VENDAS;"));
    auto f = AbreComPasta(PastaTransmitidas());
    ASSERT_GE(f->ui.ListBox1->count(), 1);
    Importa(m, *f);
    const QStringList venda2 =
        Linhas(QStringLiteral("SELECT COD_VEN, CAST(TOTAL_VEN AS VARCHAR(20)), NFCE_STATUS, "
                              "NFCE_CSTAT, OFFLINE FROM VENDAS "
                              "WHERE CHAVE_NFCE = '%1'")
                   .arg(chave));
    ASSERT_EQ(venda2.size(), 1);
    EXPECT_TRUE(venda2[0].endsWith(QStringLiteral("|40.00|Autorizada|100|0")))
        << venda2[0].toStdString();
    const QString cod = venda2[0].section(u'|', 0, 0);
    EXPECT_EQ(
        Linhas(
            QStringLiteral(
                "SELECT COD_FORMA, CAST(VALOR AS VARCHAR(20)) FROM VENDAS_FORMAS_PAGAMENTO WHERE "
                "COD_VENDA = %1 ORDER BY COD_FORMA")
                .arg(cod)),
        (QStringList{QStringLiteral("1|50.00"), QStringLiteral("2|10.00")}));
    EXPECT_EQ(Linhas(QStringLiteral("SELECT COD_PRO, ORDEM, QUANT, VALOR FROM ITENS_VENDA WHERE "
                                    "COD_VEN = %1 ORDER BY ORDEM")
                         .arg(cod)),
              itens);
    EXPECT_EQ(Linhas(QStringLiteral("SELECT NFCE_NUM FROM VENDAS")).size(), 1);
    EXPECT_EQ(numero, Linhas(QStringLiteral("SELECT NFCE_NUM FROM VENDAS")).front().toInt());
}

// "Atualizar NFC-e(s) existente(s)": with it the sale found by key is
// rewritten; without it a known number is skipped without a word.
TEST(ImportaXML, AtualizaExistente) {
    MundoGerenciador m;
    const int venda = VendaAutorizada(m);
    const auto estraga = [&] {
        m.sql(QStringLiteral("UPDATE VENDAS SET TOTAL_VEN = 99 WHERE COD_VEN = %1;"
                             "DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1;")
                  .arg(venda));
    };
    const QString pasta = PastaTransmitidas();
    for (const bool atualiza : {false, true}) {
        estraga();
        auto f = AbreComPasta(pasta, atualiza);
        Importa(m, *f);
        EXPECT_EQ(Erros(*f), QStringList{QStringLiteral("Importação finalizada...")}) << atualiza;
        EXPECT_EQ(
            Linhas(QStringLiteral("SELECT COD_VEN, CAST(TOTAL_VEN AS VARCHAR(20)) FROM VENDAS")),
            QStringList{QStringLiteral("%1|%2").arg(venda).arg(atualiza ? QStringLiteral("40.00")
                                                                        : QStringLiteral("99.00"))})
            << atualiza;
        EXPECT_EQ(Linhas(QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO")).front(),
                  atualiza ? QStringLiteral("2") : QStringLiteral("0"));
    }
}

// Two sales sharing a key: the one whose total differs from the authorised
// file is renumbered while 31 days old or less, deleted when older. Another
// company's sale with the same key and number is not touched; only this
// terminal's next number moves.
TEST(ImportaXML, ChaveRepetida) {
    for (const int dias : {31, 32}) {
        MundoGerenciador m;
        const int venda = VendaAutorizada(m);
        const int numero = m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt();
        const QString chave = m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString();
        const int copia = m.CopiaVenda(venda, numero, chave);
        const int outra = m.CopiaVenda(venda, numero, chave);
        m.sql(QStringLiteral("UPDATE VENDAS SET TOTAL_VEN = 12.34, DATA_VEN = '%1' WHERE COD_VEN "
                             "IN (%2, %3);"
                             "UPDATE VENDAS SET COD_EMP = 2 WHERE COD_VEN = %3;"
                             "UPDATE CAIXA SET NFCE_NUMERO = 1 WHERE COD_CAI = 1;")
                  .arg(velk::Hoje().addDays(-dias).toString(Qt::ISODate))
                  .arg(copia)
                  .arg(outra));
        const QStringList caixasAntes =
            Linhas(QStringLiteral("SELECT COD_CAI, NFCE_NUMERO FROM CAIXA WHERE COD_CAI <> 1"));
        TfrmImportaXML f;
        Importa(m, f);
        EXPECT_EQ(Erros(f), QStringList{QStringLiteral("Importação finalizada...")});
        const QString deCopia =
            QStringLiteral("SELECT NFCE_NUM, CHAVE_NFCE, OFFLINE, NFCE_STATUS FROM VENDAS WHERE "
                           "COD_VEN = %1")
                .arg(copia);
        if (dias == 31) {
            const QStringList r = Linhas(deCopia);
            ASSERT_EQ(r.size(), 1);
            const QStringList c = r[0].split(u'|');
            EXPECT_EQ(c[0].toInt(), numero + 1);
            EXPECT_EQ(c[1].size(), 44);
            EXPECT_TRUE(c[1].startsWith(QStringLiteral("000000000000000000000000000000000000")));
            EXPECT_NE(c[1].right(8).toInt(), numero + 1);
            EXPECT_EQ(c[2], QStringLiteral("1"));
            EXPECT_EQ(c[3], QStringLiteral("Não enviada"));
            // Without the protocol and status of the receipt it copied, so
            // the resend job issues it under its new number.
            EXPECT_EQ(Linhas(QStringLiteral("SELECT COALESCE(NFCE_PROTOCOLO, '-'), NFCE_CSTAT "
                                            "FROM VENDAS WHERE COD_VEN = %1")
                                 .arg(copia)),
                      QStringList{QStringLiteral("-|0")});
            EXPECT_EQ(Linhas(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")),
                      QStringList{QString::number(numero + 2)});
        } else {
            EXPECT_TRUE(Linhas(deCopia).isEmpty());
            for (const char* t :
                 {"ITENS_VENDA WHERE COD_VEN", "VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA"})
                EXPECT_EQ(Linhas(QStringLiteral("SELECT COUNT(*) FROM %1 = %2")
                                     .arg(QLatin1String(t))
                                     .arg(copia))
                              .front(),
                          QStringLiteral("0"));
            EXPECT_EQ(Linhas(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")),
                      QStringList{QString::number(numero + 1)});
        }
        // The sale that matches the file and the other company's stay as they were.
        EXPECT_EQ(Linhas(QStringLiteral("SELECT COD_VEN, NFCE_NUM, CHAVE_NFCE FROM VENDAS WHERE "
                                        "COD_VEN IN (%1, %2) ORDER BY COD_VEN")
                             .arg(venda)
                             .arg(outra)),
                  (QStringList{QStringLiteral("%1|%2|%3").arg(venda).arg(numero).arg(chave),
                               QStringLiteral("%1|%2|%3").arg(outra).arg(numero).arg(chave)}));
        EXPECT_EQ(
            Linhas(QStringLiteral("SELECT COD_CAI, NFCE_NUMERO FROM CAIXA WHERE COD_CAI <> 1")),
            caixasAntes);
    }
}

// A file whose number is already there is passed over before anything is
// written: its recipient's client is neither imported nor refreshed from the
// back office. Once the number is free the same file brings the client in.
TEST(ImportaXML, NumeroExistenteNaoTocaNoCliente) {
    MundoGerenciador m;
    m.emissao().LigaRetaguarda();
    m.emissao().sqlRetaguarda(QStringLiteral(
        "INSERT INTO CLIENTES (CODIGO, NOME, CPF, ENDERECO, NUM_END, BAIRRO, CIDADE, CODCIDADE, "
        "ESTADO, CEP, BLOQUEAR, DESATIVAR, DATAATUALIZACAO) VALUES (96, 'JOAO DA SILVA', "
        "'52998224725', 'RUA A', 10, 'CENTRO', 'UBERLANDIA', 3170206, 'MG', '38400123', "
        "'NORMAL', 'NAO', '2025-01-01 10:00:00');"));
    // A consumer named by CPF on the receipt (in homologation the name is the
    // environment's fixed text).
    const int venda = m.emissao().NovaVenda(
        {1, 2}, Currency::DeInteiro(10), Currency(),
        {{1, QStringLiteral("DINHEIRO"), Currency::DeInteiro(20)}}, Currency());
    m.sql(QStringLiteral("UPDATE VENDAS SET R04_NOME_CLIENTE = 'JOAO DA SILVA', "
                         "R04_CNPJ_CLIENTE = '52998224725' WHERE COD_VEN = %1;")
              .arg(venda));
    ASSERT_TRUE(EmiteNFCe(venda, false));
    EmissaoSilenciosa = false;
    const QString chave =
        m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    QDirIterator it(PastaTransmitidas(), {chave + QStringLiteral("-nfe.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    const QString arquivo = it.next();
    {
        QFile a(arquivo);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(a.readAll().contains("<CPF>52998224725</CPF>"));
    }
    m.sql(QStringLiteral("DELETE FROM CLIENTE WHERE COD_CLI = 96;"));
    const auto cliente = [] {
        return Linhas(QStringLiteral("SELECT COUNT(*) FROM CLIENTE WHERE COD_CLI = 96")).front();
    };
    const TDestinoImportacao destino{CodEmpresa,     CodCaixa, SerieNFCe, CNPJEmitente,
                                     VersaoPrograma, false,    true};

    const TResultadoImportacao r =
        ImportaArquivoNFCe(DM->NFCe, DM->IBDatabase.Banco(), arquivo, destino);
    EXPECT_FALSE(r.Importada);
    EXPECT_EQ(r.Linhas, QStringList());
    EXPECT_EQ(cliente(), QStringLiteral("0"));
    EXPECT_EQ(Linhas(QStringLiteral("SELECT COD_VEN, COD_CLI FROM VENDAS")),
              QStringList{QStringLiteral("%1|1").arg(venda)});

    m.sql(QStringLiteral("DELETE FROM ITENS_VENDA; DELETE FROM VENDAS_FORMAS_PAGAMENTO; "
                         "DELETE FROM VENDAS;"));
    const TResultadoImportacao s =
        ImportaArquivoNFCe(DM->NFCe, DM->IBDatabase.Banco(), arquivo, destino);
    EXPECT_TRUE(s.Importada) << s.Linhas.join(u'\n').toStdString();
    EXPECT_EQ(cliente(), QStringLiteral("1"));
    EXPECT_EQ(Linhas(QStringLiteral("SELECT COD_CLI FROM VENDAS")), QStringList{"96"});
}

// A file that fails half-way leaves nothing: no sale, no items, no payments.
TEST(ImportaXML, ArquivoFalhoNaoDeixaNada) {
    MundoGerenciador m;
    const int venda = VendaAutorizada(m);
    const QString chave =
        m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    m.sql(QStringLiteral("DELETE FROM ITENS_VENDA; DELETE FROM VENDAS_FORMAS_PAGAMENTO; "
                         "DELETE FROM VENDAS;"));
    QString origem;
    QDirIterator it(PastaTransmitidas(), {chave + QStringLiteral("-nfe.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    origem = it.next();
    QFile a(origem);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    QByteArray xml = a.readAll();
    a.close();
    // The last item's product code is no number: the sale row and the first
    // items are already written when it fails.
    const qsizetype ultimo = xml.lastIndexOf("<cProd>");
    ASSERT_GT(ultimo, xml.indexOf("<cProd>"));
    xml.insert(ultimo + 7, "X");
    QTemporaryDir pasta;
    const QString arquivo = pasta.path() + QStringLiteral("/falha.xml");
    QFile b(arquivo);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(xml);
    b.close();
    auto f = AbreComPasta(pasta.path());
    ASSERT_EQ(f->ui.ListBox1->count(), 1);
    Importa(m, *f);
    const QStringList erros = Erros(*f);
    ASSERT_EQ(erros.size(), 2) << erros.join(u'\n').toStdString();
    EXPECT_TRUE(erros[0].endsWith(QStringLiteral(" - ") + arquivo)) << erros[0].toStdString();
    EXPECT_EQ(f->ContImportar, 1);
    for (const char* t : {"VENDAS", "ITENS_VENDA", "VENDAS_FORMAS_PAGAMENTO"})
        EXPECT_EQ(Linhas(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).front(),
                  QStringLiteral("0"))
            << t;
}

// A shop's day rebuilt on an emptied database, its files in several orders:
// each number comes back from the document the authority holds (number 3
// from its authorised contingency document, never from its first try nor
// from the batch request), the cancelled receipt comes back cancelled (no
// money, items cancelled, nothing to give back to the stock), and every file
// that is no receipt of the shop is named with why.
TEST(ImportaXML, PastaDoDiaEmQualquerOrdem) {
    const struct {
        const char* nome;
        std::vector<int> ordem; // places in PastaDoDia::arquivos(); empty: by name
    } casos[] = {
        {"por-nome", {}},
        {"lote-e-primeira-tentativa-antes", {5, 3, 0, 1, 4, 2, 6, 7}},
        {"evento-antes-da-nota", {2, 7, 6, 1, 0, 4, 3, 5}},
        {"invertida", {7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        CnpjDoTeste cnpj(brindor::teste::CnpjLoja);
        m.sql(QStringLiteral("DELETE FROM ITENS_VENDA; DELETE FROM VENDAS_FORMAS_PAGAMENTO; "
                             "DELETE FROM VENDAS;"));
        QTemporaryDir pasta;
        const brindor::teste::PastaDoDia dia = brindor::teste::EscrevePastaDoDia(pasta.path());
        auto f = AbreComPasta(pasta.path());
        ASSERT_EQ(f->ui.ListBox1->count(), 8);
        if (!c.ordem.empty()) {
            f->ui.ListBox1->clear();
            for (const int i : c.ordem)
                f->ui.ListBox1->addItem(dia.arquivos()[i]);
        }
        Importa(m, *f);

        using brindor::teste::ChaveDoArquivo;
        EXPECT_EQ(Linhas(QStringLiteral(
                      "SELECT NFCE_NUM, CHAVE_NFCE, CAST(TOTAL_VEN AS VARCHAR(20)), NFCE_STATUS, "
                      "CANCELADA_VEN, NFCE_CANCELADA, NFCE_CSTAT, EXPORTA_CANCELADA, "
                      "NFCE_PROTOCOLO FROM VENDAS ORDER BY NFCE_NUM")),
                  (QStringList{QStringLiteral("1|%1|10.00|Autorizada|0|N|100|0|131240000000001")
                                   .arg(ChaveDoArquivo(dia.autorizada)),
                               QStringLiteral("2|%1|25.47|Cancelada|1|S|101|1|131240000000001")
                                   .arg(ChaveDoArquivo(dia.cancelada)),
                               QStringLiteral("3|%1|5.58|Autorizada|0|N|100|0|131240000000001")
                                   .arg(ChaveDoArquivo(dia.contingencia))}));
        EXPECT_EQ(Linhas(QStringLiteral("SELECT V.NFCE_NUM, MIN(I.VENDA_CANCELADA), "
                                        "MAX(I.VENDA_CANCELADA) FROM ITENS_VENDA I JOIN VENDAS V "
                                        "ON V.COD_VEN = I.COD_VEN GROUP BY V.NFCE_NUM")),
                  (QStringList{"1|0|0", "2|1|1", "3|0|0"}));
        // The manager's totals: receipts 1 and 3 only.
        TConsultaNFce consulta;
        consulta.DataIni = consulta.DataFin = QDate(2024, 1, 10);
        consulta.CodEmpresa = CodEmpresa;
        consulta.Serie = SerieNFCe;
        EXPECT_EQ(TotalAutorizadas(DM->IBDatabase.Banco(), consulta), QStringLiteral(" 15,58"));
        const TTotaisVendas caixa =
            TotaisVendasCaixa(DM->IBDatabase.Banco(), QDate(2024, 1, 10).startOfDay(),
                              QDate(2024, 1, 10).startOfDay(), true, CodCaixa, CodEmpresa);
        EXPECT_EQ(caixa.Total.ParaTextoXml(2), QStringLiteral("15.58"));
        // Each file that is no receipt of the shop is named.
        const QStringList erros = Erros(*f);
        for (const QString& arquivo :
             {dia.evento, dia.primeiraTentativa, dia.lote, dia.outroEmitente, dia.outroArquivo}) {
            const bool nomeado = arquivo == dia.evento ||
                                 std::any_of(erros.begin(), erros.end(), [&](const QString& e) {
                                     return e.endsWith(QStringLiteral(" - ") + arquivo);
                                 });
            EXPECT_TRUE(nomeado) << arquivo.toStdString() << "\n"
                                 << erros.join(u'\n').toStdString();
        }
        EXPECT_TRUE(
            erros.contains(QStringLiteral("NFC-e 3 sem protocolo (chave %1) não é NFC-e "
                                          "emitida: o número está em %2 - %3")
                               .arg(ChaveDoArquivo(dia.primeiraTentativa),
                                    QFileInfo(dia.contingencia).fileName(), dia.primeiraTentativa)))
            << erros.join(u'\n').toStdString();
        EXPECT_TRUE(erros.contains(
            QStringLiteral("Lote de envio (enviNFe), não é NFC-e emitida - ") + dia.lote));
        EXPECT_TRUE(erros.contains(QStringLiteral("CNPJ do XML diferente da NFC-e: 4 - ") +
                                   dia.outroEmitente));
        EXPECT_TRUE(erros.contains(QStringLiteral("Não é NFC-e nem evento (retInutNFe) - ") +
                                   dia.outroArquivo));
        EXPECT_EQ(erros.back(), QStringLiteral("Importação finalizada..."));
    }
}

// The folder is listed once its path is complete: typed key by key it lists
// nothing until Enter (or leaving the field); a disk's root is never listed.
TEST(ImportaXML, PastaListadaSoCompleta) {
    MundoGerenciador m;
    // The folder typed as the shop types it, from its drive: each path on
    // the way names a folder that exists.
    const QString pasta = QStringLiteral("C:\\xmls");
    const QString caminho = velk::RaizVelk() + QStringLiteral("/c/xmls");
    QDir(caminho).mkpath(QStringLiteral("2024/01"));
    for (const char* nome : {"a.xml", "2024/01/b.xml"})
        QFile(caminho + u'/' + QLatin1String(nome)).open(QIODevice::WriteOnly);
    TfrmImportaXML f;
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.ui.sDirectoryEdit1->setFocus();
    QStringList vistas; // what the list showed after each key
    for (const QChar c : pasta) {
        QTest::keyClick(f.ui.sDirectoryEdit1, c.toLatin1());
        if (f.ui.ListBox1->count() > 0)
            vistas << f.ui.sDirectoryEdit1->text();
    }
    EXPECT_EQ(vistas, QStringList());
    EXPECT_EQ(f.ui.LBContXML->text(), QStringLiteral("0"));
    QTest::keyClick(f.ui.sDirectoryEdit1, Qt::Key_Return);
    EXPECT_EQ(f.ui.ListBox1->count(), 2);
    EXPECT_EQ(f.ui.LBContXML->text(), QStringLiteral("2"));
    // Typing again empties the list; Enter lists the folder now named.
    QTest::keyClick(f.ui.sDirectoryEdit1, Qt::Key_Backspace);
    EXPECT_EQ(f.ui.ListBox1->count(), 0);
    QTest::keyClicks(f.ui.sDirectoryEdit1, QStringLiteral("s\\2024"));
    EXPECT_EQ(f.ui.ListBox1->count(), 0);
    QTest::keyClick(f.ui.sDirectoryEdit1, Qt::Key_Enter);
    EXPECT_EQ(f.ui.ListBox1->count(), 1) << f.ui.sDirectoryEdit1->text().toStdString();
    // A disk's root, as typed or as a drive: nothing.
    for (const char* raiz : {"C:\\", "c:", "/"}) {
        f.ui.sDirectoryEdit1->setFocus();
        f.ui.sDirectoryEdit1->selectAll();
        QTest::keyClicks(f.ui.sDirectoryEdit1, QString::fromLatin1(raiz));
        QTest::keyClick(f.ui.sDirectoryEdit1, Qt::Key_Return);
        EXPECT_EQ(f.ui.ListBox1->count(), 0) << raiz;
        EXPECT_EQ(f.ui.LBContXML->text(), QStringLiteral("0")) << raiz;
    }
}

TEST(ImportaXML, PastaInexistenteListaNada) {
    MundoGerenciador m;
    TfrmImportaXML f;
    f.ui.ListBox1->addItem(QStringLiteral("velho.xml"));
    f.ui.sDirectoryEdit1->setText(QStringLiteral("/nao/existe"));
    f.sDirectoryEdit1Change();
    EXPECT_EQ(f.ui.ListBox1->count(), 0);
    EXPECT_EQ(f.ui.LBContXML->text(), QStringLiteral("0"));
}

// The manager's "Importar XML" opens this window.
TEST(ImportaXML, AbertaPeloGerenciador) {
    MundoGerenciador m;
    RegistraJanelasGerenciador();
    CodUsuario = 4826;
    auto g = m.Abre();
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e - Importa XML"), [](QDialog& j) {
            MundoGerenciador::Foto(j, QStringLiteral("importa-xml-vazia"));
            j.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        });
        g->ui.cmd_suporte->click();
        g->ui.cmd_importar_xml->click();
        EXPECT_EQ(roteiro.vistas(), 1);
    }
    CodUsuario = 2;
    RegistraJanela(QStringLiteral("TfrmImportaXML"), {});
    RegistraJanela(QStringLiteral("TFrmGerenciador"), {});
}
