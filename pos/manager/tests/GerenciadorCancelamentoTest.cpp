// Cancelling an authorised receipt and voiding numbers from the manager, with
// the stock going back to the back office once.
#include "BancoTeste.h"
#include "ExportacaoTeste.h"
#include "Func.h"
#include "MundoGerenciador.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UCancelaNFCe.h"
#include "UDM.h"
#include "UECF.h"
#include "UFisCampo.h"
#include "UFisEnvEvento.h"
#include "UFisNFe.h"
#include "UFisNFeConfiguracoes.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSEvento.h"
#include "UFisNFeWSInutilizacao.h"
#include "UFisNFeWebServices.h"
#include "UFisRetEnvEvento.h"
#include "UInutilizaNFCe.h"
#include "UPartidaVendas.h"
#include "UPedidoCancelamento.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "UVendasCaixaVELK.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using teste::MundoGerenciador;
using teste::NotaTeste;
using velk::teste::CenarioSefaz;
using velk::teste::LinhasDaConsulta;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

const QString kJustificativa = QStringLiteral("Erro nos dados informados na NFC-e");
const QString kNaoUtilizado = QStringLiteral("Número da NFC-e não utilizado");
const QString kFaixaInvertida =
    QStringLiteral("Informe a sequência Inícial e Final corretamente!\r\rA sequência final não "
                   "pode ser menor que a inicial.");

QStringList Terminal(const QString& sql) {
    return LinhasDaConsulta(DM->IBDatabase.Banco(), sql);
}

QStringList Retaguarda(MundoGerenciador& m, const QString& sql) {
    return LinhasDaConsulta(m.emissao().venda().banco().retaguarda().conexao(), sql);
}

struct Processo {
    int codigo = -1;
    QString saida;
};

Processo Executa(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

QString Esquema(const char* nome) {
    return velk::teste::PastaDados() + QStringLiteral("/../../Schemas/ve400/") +
           QString::fromLatin1(nome);
}

QString Grava(const QString& nome, const QByteArray& dados) {
    const QString caminho =
        velk::teste::PastaSaidaTeste(QStringLiteral("cancelamento")) + u'/' + nome;
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(dados);
    return caminho;
}

QByteArray Conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Empty when the file is valid against the schema.
QString Valida(const QString& arquivo, const char* esquema) {
    const Processo p =
        Executa(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--schema"), Esquema(esquema), arquivo});
    return p.codigo == 0 ? QString() : p.saida;
}

QString Elemento(const QByteArray& xml, const QString& tag) {
    const QRegularExpression re(u'<' + tag + QStringLiteral("[^>]*>([^<]*)</") + tag + u'>');
    return re.match(QString::fromUtf8(xml)).captured(1);
}

// The back office linked with balances of 100 for products 1 to 3, and the
// sale's items of products 1 and 2 posted to it (the third never was).
void PostaDoisItens(MundoGerenciador& m, int venda, const char* medio) {
    m.emissao().LigaRetaguarda();
    m.emissao().sqlRetaguarda(
        QStringLiteral("UPDATE CONFTELA SET STATUS = '%1' WHERE SIGLA = 'NFCE_BAIXAREST_MEDIO'; "
                       "UPDATE PRODUTO SET EST1 = 100, ESTMEDIO = 100 WHERE CODIGO IN (1, 2, 3); "
                       "DELETE FROM ES;")
            .arg(QLatin1String(medio)));
    m.sql(QStringLiteral("UPDATE ITENS_VENDA SET STATUS_EXPORTA = IIF(COD_PRO IN (1, 2), 1, 0) "
                         "WHERE COD_VEN = %1; UPDATE VENDAS SET STATUS_EXPORTA = 1 WHERE COD_VEN "
                         "= %1;")
              .arg(venda));
}

const QString kConsultaES = QStringLiteral(
    "SELECT CODES, DATAES, TIPO, ESTATUAL_MEDIO, ESTOQUE, ESTANTERIOR, QTDEES, HISTORICO, NNOTA "
    "FROM ES ORDER BY CONTREG");

QStringList Saldos(MundoGerenciador& m) {
    return Retaguarda(m, QStringLiteral("SELECT CODIGO, EST1, ESTMEDIO FROM PRODUTO WHERE CODIGO "
                                        "IN (1, 2, 3) ORDER BY CODIGO"));
}

// Presses "Cancelar NFC-e" on the receipt of that number; `justificativa`
// null cancels the input box. Every window shown is in m.vistas.
void Cancela(MundoGerenciador& m, TFrmGerenciador& f, int numero,
             const QString& justificativa = kJustificativa, int mensagens = 1) {
    m.Seleciona(f, numero);
    RoteiroModal r;
    m.Responde(r, true, justificativa);
    for (int i = 0; i < mensagens; ++i)
        m.Responde(r);
    f.ui.cmd_cancela_nfce->click();
}

const QStringList kVendaCancelada{
    QStringLiteral("1|S|0|101|Cancelada|Cancelamento de NF-e homologado|1")};

QStringList EstadoVenda(int venda) {
    return Terminal(QStringLiteral("SELECT CANCELADA_VEN, NFCE_CANCELADA, OFFLINE, NFCE_CSTAT, "
                                   "NFCE_STATUS, CAST(NFCE_RETORNO AS VARCHAR(500)), "
                                   "EXPORTA_CANCELADA FROM VENDAS WHERE COD_VEN = %1")
                        .arg(venda));
}

} // namespace

// The event the authority gets is valid and signed; after (128, 135) and 101
// the sale and its items are cancelled and the two posted items go back,
// Est1 ("M") before EstMedio ("A"); the event file is kept.
TEST(GerenciadorCancelamento, CancelaEDevolveOEstoque) {
    MundoGerenciador m;
    const teste::NotaEmitida a = m.Emite();
    PostaDoisItens(m, a.venda, "SIM");
    auto f = m.Abre();
    Cancela(m, *f, a.numero);
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-cancelada"));

    ASSERT_EQ(m.vistas.size(), 2) << m.textos().join(u'\n').toStdString();
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("WebServices Cancelamento"));
    EXPECT_EQ(m.vistas[0].texto, QStringLiteral("Justificativa"));
    EXPECT_EQ(m.vistas[1].titulo, QStringLiteral("Cancelando NFCe ") + VersaoBanco);
    EXPECT_EQ(m.vistas[1].texto, QStringLiteral("135: Evento registrado e vinculado a NF-e"));

    const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::RecepcaoEvento);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].erroSchema, QString());
    const QString envio = Grava(QStringLiteral("envEvento.xml"), pedidos[0].mensagem);
    EXPECT_EQ(Valida(envio, "envEventoCancNFe_v1.00.xsd"), QString());
    const Processo v =
        Executa(QStringLiteral("xmlsec1"),
                {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), m.emissao().acPem(),
                 QStringLiteral("--id-attr:Id"), QStringLiteral("infEvento"), envio});
    EXPECT_EQ(v.codigo, 0) << v.saida.toStdString();
    EXPECT_EQ(Elemento(pedidos[0].mensagem, QStringLiteral("xJust")), kJustificativa);

    EXPECT_EQ(EstadoVenda(a.venda), kVendaCancelada);
    EXPECT_EQ(Terminal(QStringLiteral("SELECT DISTINCT VENDA_CANCELADA FROM ITENS_VENDA WHERE "
                                      "COD_VEN = %1")
                           .arg(a.venda)),
              QStringList{QStringLiteral("1")});
    const QString hist = QStringLiteral("NFC-e: %1, CX: 1, F: ").arg(a.numero) +
                         m.emissao().coluna(a.venda, QStringLiteral("COD_USU")).toString();
    const QString n = QString::number(a.numero);
    EXPECT_EQ(Retaguarda(m, kConsultaES),
              QStringList({QStringLiteral("1|2025-03-14|E|M|101|100|1|") + hist + u'|' + n,
                           QStringLiteral("1|2025-03-14|E|A|101|100|1|") + hist + u'|' + n,
                           QStringLiteral("2|2025-03-14|E|M|101|100|1|") + hist + u'|' + n,
                           QStringLiteral("2|2025-03-14|E|A|101|100|1|") + hist + u'|' + n}));
    EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|101|101"), QStringLiteral("2|101|101"),
                                      QStringLiteral("3|100|100")}));

    // The registered event as the component saved it.
    QStringList eventos;
    QDirIterator it(qEnvironmentVariable("VELK_ROOT"), {QStringLiteral("*-procEventoNFe.xml")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        eventos << it.next();
    ASSERT_EQ(eventos.size(), 1) << eventos.join(u'\n').toStdString();
    QFile arquivo(eventos[0]);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QString copia = Grava(QStringLiteral("procEventoNFe.xml"), arquivo.readAll());
    EXPECT_EQ(Valida(copia, "procEventoCancNFe_v1.00.xsd"), QString());

    // Beside the event, the receipt keeps its authorisation as the authority
    // sent it (status 100, protocol, time with its offset), in its file and
    // in the database; its reprint prints that protocol.
    const QByteArray autorizacao = m.sefaz().protocolo(a.chave);
    const QString protocolo = Elemento(autorizacao, QStringLiteral("nProt"));
    const QString recebida = Elemento(autorizacao, QStringLiteral("dhRecbto"));
    ASSERT_FALSE(protocolo.isEmpty());
    ASSERT_TRUE(recebida.endsWith(QStringLiteral("-03:00"))) << recebida.toStdString();
    const QByteArray evento = Conteudo(eventos[0]);
    const QString cancelamento =
        Elemento(evento.mid(evento.indexOf("<retEvento")), QStringLiteral("nProt"));
    ASSERT_NE(cancelamento, protocolo);
    const auto autorizada = [&](const QByteArray& xml, const std::string& onde) {
        const QByteArray prot = xml.mid(xml.indexOf("<protNFe"));
        EXPECT_EQ(Elemento(prot, QStringLiteral("nProt")), protocolo) << onde;
        EXPECT_EQ(Elemento(prot, QStringLiteral("cStat")), QStringLiteral("100")) << onde;
        EXPECT_EQ(Elemento(prot, QStringLiteral("dhRecbto")), recebida) << onde;
        EXPECT_FALSE(xml.contains(cancelamento.toUtf8())) << onde;
    };
    QDirIterator nfe(qEnvironmentVariable("VELK_ROOT"), {a.chave + QStringLiteral("-nfe.xml")},
                     QDir::Files, QDirIterator::Subdirectories);
    int arquivosNFe = 0;
    while (nfe.hasNext()) {
        const QString caminho = nfe.next();
        ++arquivosNFe;
        autorizada(Conteudo(caminho), caminho.toStdString());
    }
    EXPECT_GT(arquivosNFe, 0);
    autorizada(
        Terminal(QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE COD_VEN = %1").arg(a.venda))
            .value(0)
            .toUtf8(),
        "ARQ_XML");
    m.vistas.clear();
    f->BtnOkClick();
    MundoGerenciador::Seleciona(*f, a.numero);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro, true, {},
                   QStringLiteral("gerenciador-reimpressao-cancelada-protocolo"));
        f->cmd_imprimir_nfceClick();
    }
    ASSERT_EQ(m.vistas.size(), 1) << m.textos().join(u'\n').toStdString();
    const std::string impresso = MundoGerenciador::TextoDaUltimaImpressao().toStdString();
    EXPECT_THAT(impresso,
                ::testing::HasSubstr("Protocolo de autorização: " + protocolo.toStdString()))
        << impresso;
    EXPECT_THAT(impresso, ::testing::Not(::testing::HasSubstr(cancelamento.toStdString())));

    // The cancelled row is refused now.
    m.vistas.clear();
    f->BtnOkClick();
    Cancela(m, *f, a.numero, kJustificativa, 0);
    EXPECT_EQ(m.textos(), QStringList{QStringLiteral("NFC-e Cancelada!")});
}

// The back office reads the cancellation as soon as the manager records it,
// as it read the sale when the closing exported it, not at the next start.
TEST(GerenciadorCancelamento, VELKLeOCancelamentoNaHora) {
    MundoGerenciador m;
    const teste::NotaEmitida a = m.Emite();
    PostaDoisItens(m, a.venda, "NAO");
    teste::LigaExportacaoVELK(m);
    SincronizaVendas(a.venda);
    const QString copia = QStringLiteral(
        "SELECT CANCELADA_VEN, NFCE_CANCELADA, NFCE_STATUS, NFCE_CSTAT FROM LANCNFCE1 WHERE "
        "COD_VEN = %1");
    ASSERT_EQ(Retaguarda(m, copia.arg(a.venda)), QStringList{QStringLiteral("0|N|Autorizada|100")});
    auto f = m.Abre();
    Cancela(m, *f, a.numero);
    ASSERT_EQ(EstadoVenda(a.venda), kVendaCancelada) << m.textos().join(u'\n').toStdString();
    EXPECT_EQ(Retaguarda(m, copia.arg(a.venda)), QStringList{QStringLiteral("1|S|Cancelada|101")});
    EXPECT_EQ(Retaguarda(m, QStringLiteral("SELECT DISTINCT VENDA_CANCELADA FROM LANCNFCE2 WHERE "
                                           "COD_VEN = %1")
                                .arg(a.venda)),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(
        Terminal(
            QStringLiteral("SELECT EXPORTADO_VELK FROM VENDAS WHERE COD_VEN = %1").arg(a.venda)),
        QStringList{QStringLiteral("S")});
}

// The justification, the answers that do not cancel, and the flag off.
TEST(GerenciadorCancelamento, JustificativaERespostasQueNaoCancelam) {
    struct Caso {
        const char* nome;
        QString justificativa;
        std::optional<CenarioSefaz> evento;
        int pedidos;
        QString mensagem;
        bool arqXmlMuda;
    };
    const QString quatorze = QStringLiteral("   abcdefghijklmn   ");
    const QString quinze = QStringLiteral("  abcdefghijklmno  ");
    const Caso casos[] = {
        {"14",
         quatorze,
         {},
         0,
         QStringLiteral("A justificativa deve conter no mínimo 15 caracteres!"),
         false},
        {"573", quinze, CenarioSefaz::Codigo(128, 573), 1, QStringLiteral("573: "), true},
        {"500", quinze, CenarioSefaz::Http(500), 1, QStringLiteral("0: "), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const teste::NotaEmitida a = m.Emite();
        PostaDoisItens(m, a.venda, "NAO");
        m.sql(QStringLiteral("UPDATE VENDAS SET ARQ_XML = 'antes', EXPORTADO_VELK = 'S' WHERE "
                             "COD_VEN = %1;")
                  .arg(a.venda));
        if (c.evento)
            m.sefaz().define(ServicoSefaz::RecepcaoEvento, *c.evento);
        const QStringList antes = EstadoVenda(a.venda);
        auto f = m.Abre();
        Cancela(m, *f, a.numero, c.justificativa);
        ASSERT_EQ(m.vistas.size(), 2) << m.textos().join(u'\n').toStdString();
        EXPECT_TRUE(m.vistas[1].texto.startsWith(c.mensagem)) << m.vistas[1].texto.toStdString();
        const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::RecepcaoEvento);
        ASSERT_EQ(int(pedidos.size()), c.pedidos);
        if (c.pedidos)
            EXPECT_EQ(Elemento(pedidos[0].mensagem, QStringLiteral("xJust")),
                      QStringLiteral("abcdefghijklmno"));
        EXPECT_EQ(EstadoVenda(a.venda), antes);
        EXPECT_EQ(
            Terminal(QStringLiteral(
                         "SELECT CAST(SUBSTRING(ARQ_XML FROM 1 FOR 10) AS VARCHAR(10)) = 'antes', "
                         "EXPORTADO_VELK FROM VENDAS WHERE COD_VEN = %1")
                         .arg(a.venda)),
            QStringList{c.arqXmlMuda ? QStringLiteral("false|N") : QStringLiteral("true|S")});
        EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|100|100"), QStringLiteral("2|100|100"),
                                          QStringLiteral("3|100|100")}));
    }
}

// A certificate that cannot be read where the receipts' folder needs it (the
// company has no CNPJ of its own to name the folder by): the user sees the
// certificate's own error, not a missing file without a path; nothing is
// asked, nothing reaches the authority and the sale stays as it was.
TEST(GerenciadorCancelamento, FalhaDoCertificadoMostraACausa) {
    MundoGerenciador m;
    const teste::NotaEmitida a = m.Emite();
    const QStringList antes = EstadoVenda(a.venda);
    auto f = m.Abre();
    m.sql(QStringLiteral("UPDATE PARAMETROS SET NUMERO_SERIE_CERTIFICADO = 'ABCDEF';"));
    const QString cnpj = CNPJEmitente;
    CNPJEmitente.clear();
    m.Seleciona(*f, a.numero);
    {
        RoteiroModal r;
        m.Responde(r);
        f->ui.cmd_cancela_nfce->click();
    }
    CNPJEmitente = cnpj;
    ASSERT_EQ(m.vistas.size(), 1) << m.textos().join(u'\n').toStdString();
    EXPECT_EQ(m.vistas[0].titulo, TituloAplicacaoVELK());
    // The folder's one file is not opened by that serial's password: it is
    // named with the loader's reason, as it may be the certificate sought.
    EXPECT_TRUE(m.vistas[0].texto.startsWith(
        QStringLiteral("Certificado Série: \"ABCDEF\", arquivo de certificado ilegível!")))
        << m.vistas[0].texto.toStdString();
    EXPECT_TRUE(m.vistas[0].texto.contains(QStringLiteral("loja.pfx: ")))
        << m.vistas[0].texto.toStdString();
    EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::RecepcaoEvento).empty());
    EXPECT_EQ(EstadoVenda(a.venda), antes);
}

// A back office refusing the movements: the sale stays cancelled, nothing of
// the stock is written and the error is shown; the next start's catch-up
// then returns the stock once.
TEST(GerenciadorCancelamento, RetaguardaRecusaDepoisRecuperacao) {
    MundoGerenciador m;
    const teste::NotaEmitida a = m.Emite();
    PostaDoisItens(m, a.venda, "SIM");
    m.emissao().sqlRetaguarda(
        QStringLiteral("CREATE EXCEPTION E_RECUSA 'movimento recusado';\n"
                       "SET TERM ^ ;\nCREATE TRIGGER T_RECUSA FOR ES BEFORE INSERT AS BEGIN "
                       "IF (NEW.CODES = '2') THEN EXCEPTION E_RECUSA; END^\nSET TERM ; ^\n"));
    auto f = m.Abre();
    Cancela(m, *f, a.numero, kJustificativa, 2);
    ASSERT_EQ(m.vistas.size(), 3) << m.textos().join(u'\n').toStdString();
    EXPECT_THAT(m.vistas[1].texto.toStdString(),
                ::testing::HasSubstr("Não foi possível devolver o estoque da venda ao VELK"));
    EXPECT_THAT(m.vistas[1].texto.toStdString(), ::testing::HasSubstr("movimento recusado"));
    EXPECT_EQ(m.vistas[2].texto, QStringLiteral("135: Evento registrado e vinculado a NF-e"));
    EXPECT_EQ(EstadoVenda(a.venda),
              QStringList{QStringLiteral("1|S|0|101|Cancelada|Cancelamento de NF-e homologado|0")});
    EXPECT_EQ(Retaguarda(m, kConsultaES), QStringList());
    EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|100|100"), QStringLiteral("2|100|100"),
                                      QStringLiteral("3|100|100")}));

    m.emissao().sqlRetaguarda(QStringLiteral("DROP TRIGGER T_RECUSA;"));
    DM->SincronizaVendasVELK();
    DM->SincronizaVendasVELK();
    EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|101|101"), QStringLiteral("2|101|101"),
                                      QStringLiteral("3|100|100")}));
    EXPECT_EQ(Retaguarda(m, QStringLiteral("SELECT COUNT(*) FROM ES")), QStringList{"4"});
    EXPECT_EQ(EstadoVenda(a.venda), kVendaCancelada);
}

// The return itself: one or two rows per item by the flag, a kit's
// components instead of the kit, an item cancelled during the sale and an
// item never posted left alone, and a second call that does nothing.
TEST(GerenciadorCancelamento, EstornoPorItemKitEUmaVezSo) {
    struct Caso {
        const char* medio;
        bool comKit;
        QStringList es;
        QStringList saldos;
    };
    const Caso casos[] = {
        {"SIM",
         false,
         {"1|E|M|101.5|100|1.5", "1|E|A|101.5|100|1.5", "3|E|M|102|100|2", "3|E|A|102|100|2"},
         {"1|101.5|101.5", "2|100|100", "3|102|102"}},
        {"NAO",
         false,
         {"1|E|A|101.5|100|1.5", "3|E|A|102|100|2"},
         {"1|100|101.5", "2|100|100", "3|100|102"}},
        // Product 3 is a kit of two units of product 2.
        {"NAO",
         true,
         {"1|E|A|101.5|100|1.5", "2|E|A|104|100|4"},
         {"1|100|101.5", "2|100|104", "3|100|100"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.medio) + (c.comKit ? " kit" : ""));
        MundoGerenciador m;
        const int venda = m.Nota({.numero = 77, .cancelada = QStringLiteral("S")});
        m.sql(QStringLiteral(
                  "UPDATE PARAMETROS SET BAIXA_PRODUTO_COMPOSTO_KIT = 'S';"
                  "UPDATE VENDAS SET STATUS_EXPORTA = 1, EXPORTA_CANCELADA = 0 WHERE COD_VEN = %1;"
                  "INSERT INTO ITENS_VENDA (COD_VEN, ORDEM, COD_PRO, NOME_PRO_V, QUANT, VALOR, "
                  "VALOR_CUSTO, CANCELADO, STATUS_EXPORTA) VALUES (%1, 1, 1, 'A', 1.5, 2, 1, 0, 1);"
                  "INSERT INTO ITENS_VENDA (COD_VEN, ORDEM, COD_PRO, NOME_PRO_V, QUANT, VALOR, "
                  "VALOR_CUSTO, CANCELADO, STATUS_EXPORTA) VALUES (%1, 2, 2, 'B', 5, 2, 1, 1, 1);"
                  "INSERT INTO ITENS_VENDA (COD_VEN, ORDEM, COD_PRO, NOME_PRO_V, QUANT, VALOR, "
                  "VALOR_CUSTO, CANCELADO, STATUS_EXPORTA) VALUES (%1, 3, 3, 'C', 2, 2, 1, 0, 1);"
                  "INSERT INTO ITENS_VENDA (COD_VEN, ORDEM, COD_PRO, NOME_PRO_V, QUANT, VALOR, "
                  "VALOR_CUSTO, CANCELADO, STATUS_EXPORTA) VALUES (%1, 4, 1, 'A', 7, 2, 1, 0, 0);")
                  .arg(venda));
        m.emissao().LigaRetaguarda();
        m.emissao().sqlRetaguarda(
            QStringLiteral(
                "UPDATE CONFTELA SET STATUS = '%1' WHERE SIGLA = 'NFCE_BAIXAREST_MEDIO'; "
                "UPDATE PRODUTO SET EST1 = 100, ESTMEDIO = 100 WHERE CODIGO IN (1, 2, 3); "
                "DELETE FROM ES; INSERT INTO PRODUTO_KIT (CODIGO_VINCULO, CODIGO, DESCRICAO, "
                "QTDE) VALUES (3, 2, 'B', 2);")
                .arg(QLatin1String(c.medio)));
        for (int vez = 0; vez < 2; ++vez)
            EstornaEstoqueVenda(DM->IBDatabase.Banco(), venda, c.comKit);
        EXPECT_EQ(Retaguarda(m, QStringLiteral("SELECT CODES, TIPO, ESTATUAL_MEDIO, ESTOQUE, "
                                               "ESTANTERIOR, QTDEES FROM ES ORDER BY CONTREG")),
                  c.es);
        EXPECT_EQ(Saldos(m), c.saldos);
        EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("EXPORTA_CANCELADA")).toInt(), 1);
    }
}

namespace {

// The client's limit of a test whose authority hangs: room enough for the
// request to arrive, far below the hang.
struct LimiteCliente {
    explicit LimiteCliente(int ms) { EnvioTimeout = ms; }
    ~LimiteCliente() { EnvioTimeout = 0; }
};

QVariant Pedido(int venda) {
    return Terminal(QStringLiteral("SELECT NFCE_PEDIDO_CANCELAMENTO IS NOT NULL FROM VENDAS WHERE "
                                   "COD_VEN = %1")
                        .arg(venda))
        .value(0);
}

// The processed cancellation events of that receipt kept anywhere under the
// installation.
QStringList ArquivosEvento(const QString& chave) {
    QStringList eventos;
    QDirIterator it(qEnvironmentVariable("VELK_ROOT"),
                    {QStringLiteral("110111") + chave + QStringLiteral("*-procEventoNFe.xml")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        eventos << it.next();
    return eventos;
}

// The authority registers a cancellation of the receipt whose answer never
// reached the terminal: nothing of it is kept here, not even the event file.
void CancelaSoNaSefaz(MundoGerenciador& m, const teste::NotaEmitida& a) {
    DM->ConfiguraNFCe();
    velk::TFisNFe& nfe = DM->NFCe;
    nfe.Configuracoes().Arquivos().SetSalvarEvento(false);
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromFile(TFrmGerenciador::ArquivoNFe(
        m.emissao().coluna(a.venda, QStringLiteral("NFCE_DATA_AUT")).toDateTime(), a.chave));
    nfe.EventoNFe().Evento().Clear();
    velk::TInfEvento& evento = nfe.EventoNFe().Evento().New().InfEvento;
    evento.dhEvento = velk::DataHoraParaDias(velk::Agora());
    evento.tpEvento = velk::teCancelamento;
    evento.detEvento.xJust = kJustificativa;
    ASSERT_TRUE(nfe.EnviarEvento(1));
    ASSERT_EQ(nfe.WebServices().EnvEvento().EventoRetorno().retEvento[0].RetInfEvento.cStat, 135);
    nfe.EventoNFe().Evento().Clear();
    nfe.NotasFiscais().Clear();
}

const QString kRegistrado = QStringLiteral("135: Evento registrado e vinculado a NF-e");

} // namespace

// The event registered (135) is the record: whatever the consultation after
// it answers (unknown key, an error, nothing before the client's limit), the
// sale is cancelled with the event's protocol, its items marked, its posted
// stock back once, the request's mark cleared and the event file kept.
TEST(GerenciadorCancelamento, EventoRegistradoGravaSemAConsulta) {
    struct Caso {
        const char* nome;
        CenarioSefaz consulta;
    };
    const Caso casos[] = {
        {"217", CenarioSefaz::Codigo(217)},
        {"http 500", CenarioSefaz::Http(500)},
        {"sem resposta", CenarioSefaz::Trava(std::chrono::seconds(60))},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const teste::NotaEmitida a = m.Emite();
        PostaDoisItens(m, a.venda, "SIM");
        const QString protocoloAutorizacao =
            m.emissao().coluna(a.venda, QStringLiteral("NFCE_PROTOCOLO")).toString();
        const size_t consultas = m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size();
        m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, c.consulta);
        LimiteCliente limite(5000);
        auto f = m.Abre();
        Cancela(m, *f, a.numero);
        ASSERT_EQ(m.vistas.size(), 2) << m.textos().join(u'\n').toStdString();
        EXPECT_EQ(m.vistas[1].texto, kRegistrado);
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), consultas + 1);
        EXPECT_EQ(EstadoVenda(a.venda),
                  QStringList{QStringLiteral(
                      "1|S|0|101|Cancelada|Evento registrado e vinculado a NF-e|1")});
        EXPECT_EQ(Pedido(a.venda), QVariant(false));
        // The sale keeps its authorisation's protocol (the back office reads
        // it); the event's own protocol is in the event's file.
        EXPECT_EQ(m.emissao().coluna(a.venda, QStringLiteral("NFCE_PROTOCOLO")).toString(),
                  protocoloAutorizacao);
        const QStringList eventos = ArquivosEvento(a.chave);
        ASSERT_EQ(eventos.size(), 1) << eventos.join(u'\n').toStdString();
        QFile evento(eventos[0]);
        ASSERT_TRUE(evento.open(QIODevice::ReadOnly));
        // The authority's answer inside the event, after the event itself.
        const QByteArray texto = evento.readAll();
        const QString protocoloEvento =
            Elemento(texto.mid(texto.indexOf("<retEvento")), QStringLiteral("nProt"));
        EXPECT_FALSE(protocoloEvento.isEmpty());
        EXPECT_NE(protocoloEvento, protocoloAutorizacao.trimmed());
        EXPECT_EQ(Terminal(QStringLiteral("SELECT DISTINCT VENDA_CANCELADA FROM ITENS_VENDA WHERE "
                                          "COD_VEN = %1")
                               .arg(a.venda)),
                  QStringList{QStringLiteral("1")});
        EXPECT_EQ(Terminal(QStringLiteral("SELECT EXPORTADO_VELK, POSITION('<protNFe' IN ARQ_XML) "
                                          "> 0 FROM VENDAS WHERE COD_VEN = %1")
                               .arg(a.venda)),
                  QStringList{QStringLiteral("N|true")});
        // The next start's catch-up finds nothing left to return.
        DM->SincronizaVendasVELK();
        EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|101|101"), QStringLiteral("2|101|101"),
                                          QStringLiteral("3|100|100")}));
        EXPECT_EQ(Retaguarda(m, QStringLiteral("SELECT COUNT(*) FROM ES")), QStringList{"4"});
    }
}

// The authority registered the cancellation (128, 135), then saving the
// event's file failed here: the request's mark stays, the user is told, and
// the next start records the cancellation with its stock back once.
TEST(GerenciadorCancelamento, ArquivoDoEventoFalhaMantemOPedido) {
    MundoGerenciador m;
    const teste::NotaEmitida a = m.Emite();
    PostaDoisItens(m, a.venda, "NAO");
    const QStringList antes = EstadoVenda(a.venda);
    DM->ConfiguraNFCe();
    // A file where the events' folder goes.
    const QString pasta = DM->NFCe.Configuracoes().Arquivos().GetPathEvento(
        velk::teCancelamento, SomenteNumeros(CNPJEmitente));
    ASSERT_TRUE(QDir(pasta).removeRecursively());
    {
        QFile bloqueio(pasta);
        ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    }
    auto f = m.Abre();
    Cancela(m, *f, a.numero);
    ASSERT_EQ(m.vistas.size(), 2) << m.textos().join(u'\n').toStdString();
    EXPECT_TRUE(m.vistas[1].texto.startsWith(QStringLiteral("128: ")))
        << m.vistas[1].texto.toStdString();
    EXPECT_TRUE(m.vistas[1].texto.endsWith(QString::fromUtf16(TextoCancelamentoSemResposta)))
        << m.vistas[1].texto.toStdString();
    EXPECT_EQ(EstadoVenda(a.venda), antes);
    EXPECT_EQ(Pedido(a.venda), QVariant(true));

    ASSERT_TRUE(QFile::remove(pasta));
    const TAcertoCancelamentos r = AcertaCancelamentosPendentes();
    EXPECT_EQ(r.Gravados, 1);
    EXPECT_EQ(EstadoVenda(a.venda), kVendaCancelada);
    EXPECT_EQ(Pedido(a.venda), QVariant(false));
    EXPECT_EQ(ArquivosEvento(a.chave).size(), 1);
    EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|100|101"), QStringLiteral("2|100|101"),
                                      QStringLiteral("3|100|100")}));
}

// The sale is marked before the event leaves. A request without an answer
// keeps the mark (the event may be registered); a batch or an event the
// authority refused clears it; the sale stays authorised in every case.
TEST(GerenciadorCancelamento, PedidoMarcadoAntesDoEnvio) {
    struct Caso {
        const char* nome;
        CenarioSefaz evento;
        bool marcada;
    };
    const Caso casos[] = {
        {"http 500", CenarioSefaz::Http(500), true},
        {"lote recusado", CenarioSefaz::Codigo(215), false},
        {"evento recusado", CenarioSefaz::Codigo(128, 501), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const teste::NotaEmitida a = m.Emite();
        const QStringList antes = EstadoVenda(a.venda);
        EXPECT_EQ(Pedido(a.venda), QVariant(false));
        m.sefaz().enfileira(ServicoSefaz::RecepcaoEvento, c.evento);
        auto f = m.Abre();
        Cancela(m, *f, a.numero);
        ASSERT_EQ(m.vistas.size(), 2) << m.textos().join(u'\n').toStdString();
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::RecepcaoEvento).size(), 1u);
        EXPECT_EQ(EstadoVenda(a.venda), antes);
        EXPECT_EQ(Pedido(a.venda), QVariant(c.marcada));
    }
}

// A request that never reached the authority: the box promises only what the
// next start does, and that start tells what it found (still authorised, the
// request dropped), the sale standing as before.
TEST(GerenciadorCancelamento, SemRespostaAPartidaContaOQueAchou) {
    MundoGerenciador m;
    const teste::NotaEmitida a = m.Emite();
    const QStringList antes = EstadoVenda(a.venda);
    m.sefaz().enfileira(ServicoSefaz::RecepcaoEvento, CenarioSefaz::Http(500));
    {
        auto f = m.Abre();
        Cancela(m, *f, a.numero);
    }
    ASSERT_EQ(m.vistas.size(), 2) << m.textos().join(u'\n').toStdString();
    EXPECT_TRUE(m.vistas[1].texto.endsWith(QString::fromUtf16(TextoCancelamentoSemResposta)))
        << m.vistas[1].texto.toStdString();
    EXPECT_EQ(Pedido(a.venda), QVariant(true));

    m.vistas.clear();
    {
        RoteiroModal r;
        m.Responde(r);
        VerificaVendasNaPartida({}, [] { return true; });
    }
    ASSERT_EQ(m.vistas.size(), 1) << m.textos().join(u'\n').toStdString();
    EXPECT_EQ(m.vistas[0].titulo, QString::fromUtf16(TituloCancelamentosAcertados));
    EXPECT_EQ(m.vistas[0].texto,
              QString::fromUtf16(TextoCancelamentosAcertados) +
                  QStringLiteral("NFC-e %1: continua autorizada na SEFAZ, o pedido de "
                                 "cancelamento não foi registrado e foi descartado. Cancele-a "
                                 "novamente se for o caso.")
                      .arg(a.numero));
    EXPECT_TRUE(velk::teste::TextoLog().contains(
        QStringLiteral("NFC-e %1: autorizada e não cancelada na SEFAZ").arg(a.numero)));
    EXPECT_EQ(EstadoVenda(a.venda), antes);
    EXPECT_EQ(Pedido(a.venda), QVariant(false));
}

// An earlier request registered at the authority whose answer never came:
// "Cancelar" again is a duplicate (573), and the consultation that reports
// the receipt cancelled is recorded, with the stock back once and the event
// the consultation carries saved.
TEST(GerenciadorCancelamento, DuplicidadeGravadaPelaConsulta) {
    MundoGerenciador m;
    const teste::NotaEmitida a = m.Emite();
    PostaDoisItens(m, a.venda, "NAO");
    CancelaSoNaSefaz(m, a);
    ASSERT_TRUE(ArquivosEvento(a.chave).isEmpty());
    m.sefaz().enfileira(ServicoSefaz::RecepcaoEvento, CenarioSefaz::Codigo(128, 573));
    auto f = m.Abre();
    Cancela(m, *f, a.numero);
    ASSERT_EQ(m.vistas.size(), 2) << m.textos().join(u'\n').toStdString();
    EXPECT_EQ(m.vistas[1].texto,
              QStringLiteral("573: Rejeição: Duplicidade de Evento\r\rNFC-e já cancelada na SEFAZ, "
                             "cancelamento gravado (101: Cancelamento de NF-e homologado)"));
    EXPECT_EQ(EstadoVenda(a.venda), kVendaCancelada);
    EXPECT_EQ(Pedido(a.venda), QVariant(false));
    EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|100|101"), QStringLiteral("2|100|101"),
                                      QStringLiteral("3|100|100")}));
    EXPECT_EQ(ArquivosEvento(a.chave).size(), 1);
    DM->SincronizaVendasVELK();
    EXPECT_EQ(Retaguarda(m, QStringLiteral("SELECT COUNT(*) FROM ES")), QStringList{"2"});
}

// The start-up settles every marked sale: cancelled at the authority, it is
// recorded and its stock goes back once; authorised there, the mark goes;
// without an answer the mark stays for the next start.
TEST(GerenciadorCancelamento, PartidaAcertaPedidosPendentes) {
    MundoGerenciador m;
    const teste::NotaEmitida cancelada = m.Emite();
    const teste::NotaEmitida autorizada = m.Emite();
    const teste::NotaEmitida semResposta = m.Emite();
    PostaDoisItens(m, cancelada.venda, "NAO");
    m.sql(QStringLiteral("UPDATE VENDAS SET STATUS_EXPORTA = 1 WHERE COD_VEN IN (%1, %2);"
                         "UPDATE ITENS_VENDA SET STATUS_EXPORTA = 1 WHERE COD_VEN IN (%1, %2);"
                         "UPDATE VENDAS SET NFCE_PEDIDO_CANCELAMENTO = '2025-03-14 11:00:00' "
                         "WHERE COD_VEN IN (%1, %2, %3);")
              .arg(autorizada.venda)
              .arg(semResposta.venda)
              .arg(cancelada.venda));
    CancelaSoNaSefaz(m, cancelada);
    const QStringList antesAutorizada = EstadoVenda(autorizada.venda);
    const QStringList antesSemResposta = EstadoVenda(semResposta.venda);
    const size_t consultas = m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size();
    // Consulted in the order of the sales.
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(0));
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(0));
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Http(500));

    const TAcertoCancelamentos r = AcertaCancelamentosPendentes();
    EXPECT_EQ(r.Gravados, 1);
    EXPECT_EQ(r.Desmarcados, 1);
    EXPECT_EQ(r.Mantidos, 1);
    EXPECT_EQ(EstadoVenda(cancelada.venda), kVendaCancelada);
    EXPECT_EQ(Pedido(cancelada.venda), QVariant(false));
    EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|100|101"), QStringLiteral("2|100|101"),
                                      QStringLiteral("3|100|100")}));
    EXPECT_EQ(ArquivosEvento(cancelada.chave).size(), 1);
    EXPECT_EQ(EstadoVenda(autorizada.venda), antesAutorizada);
    EXPECT_EQ(Pedido(autorizada.venda), QVariant(false));
    EXPECT_EQ(EstadoVenda(semResposta.venda), antesSemResposta);
    EXPECT_EQ(Pedido(semResposta.venda), QVariant(true));

    // The next start asks about the one still marked, and returns nothing twice.
    const TAcertoCancelamentos r2 = AcertaCancelamentosPendentes();
    EXPECT_EQ(r2.Gravados, 0);
    EXPECT_EQ(r2.Desmarcados, 1);
    EXPECT_EQ(Retaguarda(m, QStringLiteral("SELECT COUNT(*) FROM ES")), QStringList{"2"});
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), consultas + 4);
}

namespace {

// The same voiding document as if made in the other environment: request and
// answer say so (its signature no longer holds, which nobody reads here).
void TrocaAmbienteDaProva(const QString& arquivo) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    QByteArray xml = f.readAll();
    f.close();
    const bool homologacao = xml.contains("<tpAmb>2</tpAmb>");
    ASSERT_TRUE(homologacao || xml.contains("<tpAmb>1</tpAmb>"));
    xml.replace(homologacao ? "<tpAmb>2</tpAmb>" : "<tpAmb>1</tpAmb>",
                homologacao ? "<tpAmb>1</tpAmb>" : "<tpAmb>2</tpAmb>");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
}

// Presses "Inutilizar Seq." with the three answers and answers the result.
void Inutiliza(MundoGerenciador& m, TFrmGerenciador& f, const QString& ini, const QString& fim,
               const QString& justificativa = kNaoUtilizado, int mensagens = 1) {
    RoteiroModal r;
    m.Responde(r, true, ini);
    m.Responde(r, true, fim);
    m.Responde(r, true, justificativa);
    for (int i = 0; i < mensagens; ++i)
        m.Responde(r);
    f.ui.cmd_inutilizar_nfce->click();
}

int Gerador() {
    return Terminal(QStringLiteral("SELECT GEN_ID(GNT_COD_VENDA, 0) FROM RDB$DATABASE"))
        .value(0)
        .toInt();
}

} // namespace

// 41, above the last issued 40 and without a sale: a voided row of its own,
// the record of the voiding, the next number 42 and the sale-code generator
// at the highest code. Asked again, alone or at the start of a range, it is
// refused before anything is sent; a start that finds the request still
// marked (a run ended before it cleared it) asks again, and the answer (563)
// neither replaces the proof kept of the 102 nor changes the row.
TEST(GerenciadorInutilizacao, NumeroSemVendaEDeNovo) {
    MundoGerenciador m;
    for (int n = 38; n <= 40; ++n)
        m.Nota({.numero = n});
    const int maior = Terminal(QStringLiteral("SELECT MAX(COD_VEN) FROM VENDAS")).value(0).toInt();
    auto f = m.Abre();
    Inutiliza(m, *f, QStringLiteral("41"), QStringLiteral(" 41 "));
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-inutilizada"));
    ASSERT_EQ(m.vistas.size(), 4) << m.textos().join(u'\n').toStdString();
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("WebServices Inutilização"));
    EXPECT_EQ(m.vistas[0].texto, QStringLiteral("Seq. início"));
    EXPECT_EQ(m.vistas[3].texto, QStringLiteral("102: Inutilização de número homologado"));
    const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::Inutilizacao);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].erroSchema, QString());
    EXPECT_EQ(Elemento(pedidos[0].mensagem, QStringLiteral("nNFIni")), QStringLiteral("41"));
    EXPECT_EQ(Elemento(pedidos[0].mensagem, QStringLiteral("ano")), QStringLiteral("25"));

    const QString linha = QStringLiteral(
        "SELECT COD_VEN, TOTAL_VEN, NFCE_STATUS, CHAVE_NFCE, NFCE_CANCELADA, CANCELADA_VEN, "
        "NFCE_CSTAT, NFCE_SERIE FROM VENDAS WHERE NFCE_NUM = 41");
    const QStringList esperado{QStringLiteral("%1|0|Inutilizada|").arg(maior + 1) +
                               QString(42, u'0') + QStringLiteral("41|S|1|102|1")};
    EXPECT_EQ(Terminal(linha), esperado);
    EXPECT_EQ(
        Terminal(QStringLiteral("SELECT NFCE_NUM_INI, NFCE_NUM_FIN, NFCE_STATUS, "
                                "NFCE_RETORNO FROM VENDAS_INUTILIZADAS")),
        QStringList{QStringLiteral("41|41|Inutilizada|102 - Inutilização de número homologado")});
    EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")),
              QStringList{QStringLiteral("42")});
    EXPECT_EQ(Gerador(), maior + 1);
    EXPECT_EQ(f->ui.lbl_count->text().toInt(), f->QNFce.rowCount());

    const QString arquivo = DM->NFCe.WebServices().Inutilizacao().NomeArquivo();
    const QByteArray prova = Conteudo(arquivo);
    ASSERT_TRUE(prova.contains("<cStat>102</cStat>")) << arquivo.toStdString();
    const QString consultaLinha = QStringLiteral(
        "SELECT COD_VEN, NFCE_STATUS, NFCE_CSTAT, CAST(NFCE_RETORNO AS VARCHAR(100)), "
        "NFCE_PROTOCOLO, NFCE_DATA_AUT, DATA_VEN FROM VENDAS WHERE NFCE_NUM = 41");
    const QStringList linha41 = Terminal(consultaLinha);
    const QString registro = QStringLiteral(
        "SELECT NFCE_NUM_INI, NFCE_NUM_FIN, DATA_AUT, NFCE_RETORNO FROM VENDAS_INUTILIZADAS");
    const QStringList registros = Terminal(registro);
    ASSERT_EQ(registros.size(), 1);
    // Later answers carry a later time.
    const QDateTime relogio = velk::Agora();
    velk::FixaRelogio(relogio.addSecs(3600));
    const auto confere = [&] {
        EXPECT_EQ(Conteudo(arquivo), prova);
        EXPECT_EQ(Terminal(consultaLinha), linha41);
        EXPECT_EQ(Terminal(registro), registros);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")),
                  QStringList{QStringLiteral("42")});
    };
    const QString caption = QStringLiteral("Gerenciamento de NFC-e ");
    struct Caso {
        QString ini, fim, mensagem;
    };
    for (const Caso& c :
         {Caso{QStringLiteral("41"), QStringLiteral("41"), QStringLiteral("NFC-e já Inutilizada!")},
          Caso{QStringLiteral("41"), QStringLiteral("43"),
               QStringLiteral("NFC-e 41 já Inutilizada!")}}) {
        SCOPED_TRACE(c.fim.toStdString());
        m.vistas.clear();
        Inutiliza(m, *f, c.ini, c.fim);
        ASSERT_EQ(m.vistas.size(), 4) << m.textos().join(u'\n').toStdString();
        EXPECT_EQ(m.vistas[3].texto, c.mensagem);
        EXPECT_TRUE(m.vistas[3].titulo.startsWith(caption));
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).size(), 1u);
        confere();
    }
    m.sql(QStringLiteral("INSERT INTO NFCE_INUTILIZACAO_PEDIDA (COD_EMP, NFCE_SERIE, "
                         "NFCE_NUM_INI, NFCE_NUM_FIN, ANO, JUSTIFICATIVA, DATA_PEDIDO) VALUES (1, "
                         "1, 41, 41, 2025, 'Numero nao utilizado', CURRENT_TIMESTAMP);"));
    AcertaInutilizacoesPedidas();
    ASSERT_EQ(m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).size(), 2u);
    EXPECT_EQ(DM->NFCe.WebServices().Inutilizacao().cStat(), 563);
    confere();
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM NFCE_INUTILIZACAO_PEDIDA")),
              QStringList{"0"});
    velk::FixaRelogio(relogio);
}

// A range is recorded number by number as a single number is: the sales of
// this company in the series are marked, a number without a sale gets a
// voided row of its own, and each number its record of the voiding; a single
// number answered 563 is stored as 102.
TEST(GerenciadorInutilizacao, FaixaGravadaNumeroANumero) {
    MundoGerenciador m;
    const int v10 = m.Nota({.numero = 10, .offline = 1, .protocolo = QString(), .cstat = 0});
    const int v11 = m.Nota({.numero = 11, .offline = 1, .protocolo = QString(), .cstat = 0});
    const int s2 = m.Nota({.numero = 11, .serie = 2});
    const int e2 = m.Nota({.numero = 11, .empresa = 2});
    auto f = m.Abre();
    f->ui.Combo->setCurrentIndex(int(TFiltroNFce::Contingencia));
    f->ComboChange();
    Inutiliza(m, *f, QStringLiteral("10"), QStringLiteral("12"));
    EXPECT_EQ(m.vistas.value(3).texto, QStringLiteral("102: Inutilização de número homologado"));
    ASSERT_EQ(m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).size(), 1u);
    const QString estado = QStringLiteral(
        "SELECT NFCE_STATUS, NFCE_CSTAT, NFCE_CANCELADA FROM VENDAS WHERE COD_VEN = %1");
    EXPECT_EQ(Terminal(estado.arg(v10)), QStringList{"Inutilizada|102|S"});
    EXPECT_EQ(Terminal(estado.arg(v11)), QStringList{"Inutilizada|102|S"});
    EXPECT_EQ(Terminal(estado.arg(s2)), QStringList{"Autorizada|100|N"});
    EXPECT_EQ(Terminal(estado.arg(e2)), QStringList{"Autorizada|100|N"});
    EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_SERIE, COD_EMP, TOTAL_VEN, NFCE_STATUS, "
                                      "CHAVE_NFCE, CANCELADA_VEN FROM VENDAS WHERE NFCE_NUM = 12")),
              QStringList{QStringLiteral("1|1|0|Inutilizada|") + QString(42, u'0') +
                          QStringLiteral("12|1")});
    EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_NUM_INI, NFCE_NUM_FIN, NFCE_STATUS FROM "
                                      "VENDAS_INUTILIZADAS ORDER BY NFCE_NUM_INI")),
              QStringList({"10|10|Inutilizada", "11|11|Inutilizada", "12|12|Inutilizada"}));
    EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")),
              QStringList{QStringLiteral("13")});

    m.vistas.clear();
    const int v20 = m.Nota({.numero = 20, .offline = 1, .protocolo = QString(), .cstat = 0});
    m.sefaz().define(ServicoSefaz::Inutilizacao, CenarioSefaz::Codigo(563));
    Inutiliza(m, *f, QStringLiteral("20"), QStringLiteral("20"));
    EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_CSTAT, CAST(NFCE_RETORNO AS VARCHAR(100)) "
                                      "FROM VENDAS WHERE COD_VEN = %1")
                           .arg(v20)),
              QStringList{"102|Inutilização de número homologado"});
}

// A number that holds an authorised receipt (alone or inside a range), a
// cancelled one, or a contingency receipt whose signed document is kept for
// its resend is refused before anything reaches the authority: nothing
// changes, and the message says to cancel the receipt instead.
TEST(GerenciadorInutilizacao, NumeroComNotaRecusado) {
    const QString caption = QStringLiteral("Gerenciamento de NFC-e ");
    enum Nota { Autorizada, Cancelada, Contingencia };
    struct Caso {
        const char* nome;
        Nota nota;
        int antes, depois; // the range around the receipt's number
        QString mensagem;  // %1: the number
    };
    const QString autorizada =
        QStringLiteral("NFC-e %1 Autorizada, não pode ser inutilizada!\r\rPara anular uma NFC-e "
                       "autorizada utilize \"Cancelar NFC-e\".");
    const Caso casos[] = {
        {"autorizada", Autorizada, 0, 0, autorizada},
        {"autorizada na faixa", Autorizada, 0, 2, autorizada},
        {"cancelada", Cancelada, 0, 0,
         QStringLiteral("NFC-e %1 Cancelada, não pode ser inutilizada!")},
        {"contingência", Contingencia, 0, 0,
         QStringLiteral("NFC-e %1 emitida em Contingência, não pode ser inutilizada!\r\rEnvie a "
                        "NFC-e em \"Enviar Pendentes\" e, depois de autorizada, utilize "
                        "\"Cancelar NFC-e\".")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        int venda = 0;
        if (c.nota == Contingencia) {
            venda = m.emissao().VendaPadrao();
            InternetAtiva = false;
            EXPECT_TRUE(EmiteNFCe(venda, false));
            InternetAtiva = true;
            EmissaoSilenciosa = false;
            ASSERT_EQ(m.emissao().coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
        } else {
            venda = m.Emite().venda;
            if (c.nota == Cancelada)
                m.sql(QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1, NFCE_CANCELADA = 'S', "
                                     "NFCE_STATUS = 'Cancelada', NFCE_CSTAT = 101 WHERE COD_VEN = "
                                     "%1;")
                          .arg(venda));
        }
        PostaDoisItens(m, venda, "NAO");
        const int numero = m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt();
        const QString linha =
            QStringLiteral(
                "SELECT CANCELADA_VEN, NFCE_CANCELADA, OFFLINE, NFCE_STATUS, NFCE_CSTAT, "
                "NFCE_PROTOCOLO, CHAVE_NFCE, NFCE_DATA_AUT FROM VENDAS WHERE COD_VEN = %1")
                .arg(venda);
        const QStringList antes = Terminal(linha);
        const int vendas = Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).value(0).toInt();
        auto f = m.Abre();
        if (c.nota == Contingencia)
            f->ui.Image11->click();
        m.Seleciona(*f, numero);
        Inutiliza(m, *f, QString::number(numero - c.antes), QString::number(numero + c.depois));
        ASSERT_EQ(m.vistas.size(), 4) << m.textos().join(u'\n').toStdString();
        EXPECT_EQ(m.vistas[3].texto, c.mensagem.arg(numero));
        EXPECT_TRUE(m.vistas[3].titulo.startsWith(caption));
        EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).empty());
        EXPECT_EQ(Terminal(linha), antes);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).value(0).toInt(), vendas);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS_INUTILIZADAS")),
                  QStringList{"0"});
        EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|100|100"), QStringLiteral("2|100|100"),
                                          QStringLiteral("3|100|100")}));
    }
}

// The answers that stop the button before the authority, the refusal and an
// authority that cannot be reached.
TEST(GerenciadorInutilizacao, EntradasRecusadasESemResposta) {
    struct Caso {
        const char* nome;
        QString ini, fim, justificativa;
        bool inalcancavel;
        QString mensagem;
        int pedidos;
    };
    const QString caption = QStringLiteral("Gerenciamento de NFC-e ");
    const Caso casos[] = {
        {"vazio", QStringLiteral(" "), QStringLiteral("5"), kNaoUtilizado, false,
         QStringLiteral("A sequência Inícial e Final deve ser informada!"), 0},
        {"zero", QStringLiteral("5"), QStringLiteral("0"), kNaoUtilizado, false,
         QStringLiteral("A sequência Inícial e Final deve ser informada!"), 0},
        {"letra", QStringLiteral("5a"), QStringLiteral("5"), kNaoUtilizado, false,
         QStringLiteral("Informe a sequência Inícial e Final corretamente!"), 0},
        {"14", QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("  abcdefghijklmn  "),
         false, QStringLiteral("A justificativa deve conter no mínimo 15 caracteres!"), 0},
        {"invertida", QStringLiteral("6"), QStringLiteral("5"), kNaoUtilizado, false,
         kFaixaInvertida, 0},
        {"217", QStringLiteral("5"), QStringLiteral("5"), kNaoUtilizado, false,
         QStringLiteral("Código:217  Motivo: ") + velk::teste::SefazFalsa::Motivo(217), 1},
        // No connection is said as such, with the transport's own error between.
        {"sem resposta", QStringLiteral("5"), QStringLiteral("5"), kNaoUtilizado, true,
         QStringLiteral(
             "Sem conexão com o Servidor SEFAZ, a inutilização não foi enviada!\r\n\r\n"),
         0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const int v5 = m.Nota({.numero = 5, .offline = 1, .protocolo = QString(), .cstat = 0});
        if (QString::fromLatin1(c.nome) == u"217")
            m.sefaz().define(ServicoSefaz::Inutilizacao, CenarioSefaz::Codigo(217));
        auto f = m.Abre();
        if (c.inalcancavel) {
            QStringList tabela =
                m.sefaz().TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("MG"), false);
            tabela.replaceInStrings(QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:\\d+")),
                                    QStringLiteral("127.0.0.1:9"));
            // ConfiguraNFCe keeps the table: only the addresses change.
            DM->NFCe.Configuracoes().WebServices().SetParams(tabela);
        }
        Inutiliza(m, *f, c.ini, c.fim, c.justificativa);
        ASSERT_EQ(m.vistas.size(), 4) << m.textos().join(u'\n').toStdString();
        if (c.inalcancavel) {
            const QString& texto = m.vistas[3].texto;
            EXPECT_TRUE(texto.startsWith(c.mensagem)) << texto.toStdString();
            EXPECT_TRUE(texto.contains(QStringLiteral("Conexão com o Servidor falhou")));
            EXPECT_TRUE(
                texto.endsWith(QStringLiteral("\r\n\r\nVerifique o status da internet;\rTente "
                                              "novamente em alguns instantes!\r")));
            EXPECT_FALSE(texto.contains(QStringLiteral("Código:0")));
        } else {
            EXPECT_EQ(m.vistas[3].texto, c.mensagem);
        }
        EXPECT_EQ(int(m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).size()), c.pedidos);
        EXPECT_EQ(
            Terminal(QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(v5)),
            QStringList{"Autorizada"});
        if (!c.pedidos && !c.inalcancavel)
            EXPECT_TRUE(m.vistas[3].titulo.startsWith(caption));
    }
}

// A range whose end comes before its start means nothing to the authority:
// the button refuses it with a message, and neither the voiding of a stored
// sale, a request found marked at the start nor the fiscal component sends
// it. The number inside stays free and its sale as it was.
TEST(GerenciadorInutilizacao, FaixaInvertidaNuncaPedida) {
    MundoGerenciador m;
    const int venda = m.Nota({.numero = 18,
                              .offline = 1,
                              .protocolo = QString(),
                              .status = QStringLiteral("Não enviada"),
                              .cstat = 0});
    const QString estado = QStringLiteral(
        "SELECT NFCE_STATUS, NFCE_CSTAT, NFCE_CANCELADA, CANCELADA_VEN FROM VENDAS WHERE COD_VEN "
        "= %1");
    const QStringList antes = Terminal(estado.arg(venda));
    const int vendas = Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).value(0).toInt();
    auto f = m.Abre();
    m.Seleciona(*f, 18);
    Inutiliza(m, *f, QStringLiteral("19"), QStringLiteral("18"));
    ASSERT_EQ(m.vistas.size(), 4) << m.textos().join(u'\n').toStdString();
    EXPECT_EQ(m.vistas[3].texto, kFaixaInvertida);
    EXPECT_TRUE(m.vistas[3].titulo.startsWith(QStringLiteral("Gerenciamento de NFC-e ")));

    m.vistas.clear();
    RegistraInutilizacaoNFCe();
    bool lancou = false;
    try {
        EXPECT_TRUE(ChamaInutilizarNFCe(venda, 19, QDate(2025, 3, 1), kNaoUtilizado, 1, 18));
    } catch (const std::exception&) {
        lancou = true;
    }
    RegistraInutilizarNFCe({});
    EXPECT_FALSE(lancou);
    EXPECT_EQ(m.textos(), QStringList());

    AcertaInutilizacoesPedidas(); // nothing asked yet: makes the table of requests
    m.sql(QStringLiteral("INSERT INTO NFCE_INUTILIZACAO_PEDIDA (COD_EMP, NFCE_SERIE, "
                         "NFCE_NUM_INI, NFCE_NUM_FIN, ANO, JUSTIFICATIVA, DATA_PEDIDO) VALUES "
                         "(1, 1, 19, 18, 2025, 'Numero nao utilizado', CURRENT_TIMESTAMP);"));
    AcertaInutilizacoesPedidas();
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM NFCE_INUTILIZACAO_PEDIDA")),
              QStringList{"0"});

    DM->ConfiguraNFCe();
    EXPECT_THROW(DM->NFCe.WebServices().Inutiliza(CNPJEmitente, kNaoUtilizado, 2025, 65, 1, 19, 18),
                 std::exception);

    EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).empty());
    EXPECT_EQ(Terminal(estado.arg(venda)), antes);
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).value(0).toInt(), vendas);
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS_INUTILIZADAS")),
              QStringList{"0"});
}

// A posted sale's number voided twice returns its stock once: the second time
// is refused before the authority.
TEST(GerenciadorInutilizacao, DuasVezesDevolveUmaVez) {
    MundoGerenciador m;
    const int venda = m.Nota({.numero = 9, .offline = 1, .protocolo = QString(), .cstat = 0});
    m.sql(QStringLiteral(
              "UPDATE VENDAS SET STATUS_EXPORTA = 1 WHERE COD_VEN = %1;"
              "INSERT INTO ITENS_VENDA (COD_VEN, ORDEM, COD_PRO, NOME_PRO_V, QUANT, VALOR, "
              "VALOR_CUSTO, CANCELADO, STATUS_EXPORTA) VALUES (%1, 5, 1, 'A', 2, 2, 1, 0, "
              "1);")
              .arg(venda));
    PostaDoisItens(m, 0, "NAO");
    auto f = m.Abre();
    Inutiliza(m, *f, QStringLiteral("9"), QStringLiteral("9"));
    m.vistas.clear();
    Inutiliza(m, *f, QStringLiteral("9"), QStringLiteral("9"));
    EXPECT_EQ(m.vistas.value(3).texto, QStringLiteral("NFC-e já Inutilizada!"));
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).size(), 1u);
    EXPECT_EQ(Saldos(m), QStringList({QStringLiteral("1|100|102"), QStringLiteral("2|100|100"),
                                      QStringLiteral("3|100|100")}));
    EXPECT_EQ(Retaguarda(m, QStringLiteral("SELECT COUNT(*) FROM ES")), QStringList{"1"});
    EXPECT_EQ(Terminal(QStringLiteral("SELECT DISTINCT VENDA_CANCELADA FROM ITENS_VENDA WHERE "
                                      "COD_VEN = %1")
                           .arg(venda)),
              QStringList{"1"});
}

// 256: a number of the range is already voided at the authority, which then
// voided nothing. For a range that is a refusal: no row marked or created,
// no stock back, no record, the numbering where it was, no request left, and
// the message says so. For one number it means the number is voided.
TEST(GerenciadorInutilizacao, Resposta256) {
    struct Caso {
        const char* nome;
        int fim;
        QString mensagem;
        QStringList estado;
        QString saldo;
        QStringList registros;
        QString proximo;
    };
    const QString motivo = velk::teste::SefazFalsa::Motivo(256);
    const Caso casos[] = {
        {"faixa",
         12,
         QStringLiteral("Uma NFC-e da faixa 10 a 12 já está inutilizada, nenhum número foi "
                        "inutilizado!\r\rCódigo:256  Motivo: ") +
             motivo,
         {QStringLiteral("Não enviada|0|N|0")},
         QStringLiteral("1|100|100"),
         {},
         QStringLiteral("5")},
        {"um número",
         10,
         QStringLiteral("256: ") + motivo,
         {QStringLiteral("Inutilizada|256|S|1")},
         QStringLiteral("1|100|102"),
         {QStringLiteral("10|10")},
         QStringLiteral("11")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const int venda = m.Nota({.numero = 10,
                                  .offline = 1,
                                  .protocolo = QString(),
                                  .status = QStringLiteral("Não enviada"),
                                  .cstat = 0});
        m.sql(QStringLiteral(
                  "UPDATE VENDAS SET STATUS_EXPORTA = 1 WHERE COD_VEN = %1; INSERT INTO "
                  "ITENS_VENDA (COD_VEN, ORDEM, COD_PRO, NOME_PRO_V, QUANT, VALOR, VALOR_CUSTO, "
                  "CANCELADO, STATUS_EXPORTA) VALUES (%1, 5, 1, 'A', 2, 2, 1, 0, 1); UPDATE CAIXA "
                  "SET NFCE_NUMERO = 5 WHERE COD_CAI = 1;")
                  .arg(venda));
        PostaDoisItens(m, 0, "NAO");
        const int vendas = Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).value(0).toInt();
        m.sefaz().define(ServicoSefaz::Inutilizacao, CenarioSefaz::Codigo(256));
        auto f = m.Abre();
        Inutiliza(m, *f, QStringLiteral("10"), QString::number(c.fim));
        ASSERT_EQ(m.vistas.size(), 4) << m.textos().join(u'\n').toStdString();
        EXPECT_EQ(m.vistas[3].texto, c.mensagem);
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).size(), 1u);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_STATUS, NFCE_CSTAT, NFCE_CANCELADA, "
                                          "CANCELADA_VEN FROM VENDAS WHERE COD_VEN = %1")
                               .arg(venda)),
                  c.estado);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).value(0).toInt(), vendas);
        EXPECT_EQ(Saldos(m).value(0), c.saldo);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_NUM_INI, NFCE_NUM_FIN FROM "
                                          "VENDAS_INUTILIZADAS")),
                  c.registros);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")),
                  QStringList{c.proximo});
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM NFCE_INUTILIZACAO_PEDIDA")),
                  QStringList{"0"});
    }
}

// The start finds a voiding asked and never recorded (the run ended while
// the answer was on its way) and asks again. What the authority holds as
// voided is voided here: a repeated request answered 563 is recorded from
// the proof the first answer left (its 102, protocol and time), 206 and 256
// for one number as answered. A range answered 256 was voided by nobody:
// nothing recorded, the request dropped. Without an answer it stays marked.
TEST(GerenciadorInutilizacao, PartidaAcertaPedidoSemRegistro) {
    struct Caso {
        const char* nome;
        int fim;
        std::optional<CenarioSefaz> cenario; // none: registered by the first request
        QString estado;                      // of the sale; %1 its number
        int registros;
        int marcas;
    };
    const QString nao = QStringLiteral("Não enviada|0|N|0|<nulo>");
    const Caso casos[] = {
        {"registrada",
         9,
         {},
         QStringLiteral("Inutilizada|102|S|1|Inutilização de número homologado"),
         1,
         0},
        {"206", 9, CenarioSefaz::Codigo(206),
         QStringLiteral("Inutilizada|206|S|1|") + velk::teste::SefazFalsa::Motivo(206), 1, 0},
        {"256", 9, CenarioSefaz::Codigo(256),
         QStringLiteral("Inutilizada|256|S|1|") + velk::teste::SefazFalsa::Motivo(256), 1, 0},
        {"256 na faixa", 11, CenarioSefaz::Codigo(256), nao, 0, 0},
        {"sem resposta", 9, CenarioSefaz::Http(500), nao, 0, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const int venda = m.Nota({.numero = 9,
                                  .dataAut = QDateTime(),
                                  .offline = 1,
                                  .protocolo = QString(),
                                  .status = QStringLiteral("Não enviada"),
                                  .cstat = 0});
        DM->ConfiguraNFCe();
        const QDateTime relogio = velk::Agora();
        QString protocolo;
        QDateTime hora;
        if (!c.cenario) {
            // The authority voided it; the run ended before anything was recorded.
            DM->NFCe.WebServices().Inutiliza(CNPJEmitente, kNaoUtilizado, 2025, 65, 1, 9, 9);
            const auto& inut = DM->NFCe.WebServices().Inutilizacao();
            protocolo = inut.Protocolo();
            // The time as the database keeps it.
            const QSqlDatabase db = DM->IBDatabase.Banco();
            TTransacao t(db);
            QSqlQuery q =
                ExecutaSql(db, QStringLiteral("SELECT CAST(:D AS TIMESTAMP) FROM RDB$DATABASE"),
                           {{"D", inut.dhRecbto()}});
            ASSERT_TRUE(q.next());
            hora = q.value(0).toDateTime();
            q.finish();
            t.Commit();
            velk::FixaRelogio(relogio.addSecs(3600));
        } else {
            m.sefaz().define(ServicoSefaz::Inutilizacao, *c.cenario);
        }
        AcertaInutilizacoesPedidas(); // nothing asked yet: makes the table of requests
        m.sql(QStringLiteral("INSERT INTO NFCE_INUTILIZACAO_PEDIDA (COD_EMP, NFCE_SERIE, "
                             "NFCE_NUM_INI, NFCE_NUM_FIN, ANO, JUSTIFICATIVA, DATA_PEDIDO) VALUES "
                             "(1, 1, 9, %1, 2025, 'Numero nao utilizado', CURRENT_TIMESTAMP);")
                  .arg(c.fim));
        AcertaInutilizacoesPedidas();
        velk::FixaRelogio(relogio);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_STATUS, NFCE_CSTAT, NFCE_CANCELADA, "
                                          "CANCELADA_VEN, CAST(NFCE_RETORNO AS VARCHAR(200)) "
                                          "FROM VENDAS WHERE COD_VEN = %1")
                               .arg(venda)),
                  QStringList{c.estado});
        if (!c.cenario) {
            EXPECT_EQ(m.valor(QStringLiteral("SELECT NFCE_PROTOCOLO FROM VENDAS WHERE COD_VEN = %1")
                                  .arg(venda))
                          .toString(),
                      protocolo);
            EXPECT_EQ(m.valor(QStringLiteral("SELECT NFCE_DATA_AUT FROM VENDAS WHERE COD_VEN = %1")
                                  .arg(venda))
                          .toDateTime(),
                      hora);
        }
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS_INUTILIZADAS")),
                  QStringList{QString::number(c.registros)});
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE NFCE_NUM > 9")),
                  QStringList{"0"});
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM NFCE_INUTILIZACAO_PEDIDA")),
                  QStringList{QString::number(c.marcas)});
    }
}

// The start asks again a voiding it never recorded and is answered 563; the
// document kept under the range's name is the shop's trial in the other
// environment: no proof of this voiding, so the answer in hand is recorded,
// not that document's 102, protocol and time.
TEST(GerenciadorInutilizacao, PartidaNaoTomaProvaDeOutroAmbiente) {
    MundoGerenciador m;
    const int venda = m.Nota({.numero = 9,
                              .dataAut = QDateTime(),
                              .offline = 1,
                              .protocolo = QString(),
                              .status = QStringLiteral("Não enviada"),
                              .cstat = 0});
    DM->ConfiguraNFCe();
    DM->NFCe.WebServices().Inutiliza(CNPJEmitente, kNaoUtilizado, 2025, 65, 1, 9, 9);
    const QString arquivo = DM->NFCe.WebServices().Inutilizacao().NomeArquivo();
    TrocaAmbienteDaProva(arquivo);
    AcertaInutilizacoesPedidas(); // nothing asked yet: makes the table of requests
    m.sql(QStringLiteral("INSERT INTO NFCE_INUTILIZACAO_PEDIDA (COD_EMP, NFCE_SERIE, "
                         "NFCE_NUM_INI, NFCE_NUM_FIN, ANO, JUSTIFICATIVA, DATA_PEDIDO) VALUES "
                         "(1, 1, 9, 9, 2025, 'Numero nao utilizado', CURRENT_TIMESTAMP);"));
    AcertaInutilizacoesPedidas();
    ASSERT_EQ(DM->NFCe.WebServices().Inutilizacao().cStat(), 563);
    EXPECT_EQ(DM->NFCe.WebServices().Inutilizacao().NomeArquivo(), arquivo);
    EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_STATUS, NFCE_CANCELADA FROM VENDAS WHERE "
                                      "COD_VEN = %1")
                           .arg(venda)),
              QStringList{"Inutilizada|S"});
    EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_RETORNO FROM VENDAS_INUTILIZADAS")),
              QStringList{QStringLiteral("563 - ") + velk::teste::SefazFalsa::Motivo(563)});
}

// The one-number voiding of the sale screen's start, through the registry
// and with no manager window: 102, 206 and 256 mark the sale and return its
// stock, a short justification is replaced, a refusal changes nothing and
// reaches the caller, number 0 sends nothing. The request is marked before
// it leaves and stays marked only without an answer. A number an authorised
// receipt holds is not sent; a contingency receipt signed and kept is voided
// all the same (the button refuses it). A number another sale already holds
// as voided is recorded from the kept proof without a request, or asked
// again when no proof is kept.
TEST(GerenciadorInutilizacao, SemJanelaPeloRegistro) {
    enum Outra { Nenhuma, Autorizada, Inutilizada };
    // ProvaOutroAmbiente, ProvaOutroAno: a proof of the number of the other
    // environment (a shop's trials) or of another year, kept under the same folder.
    enum Arquivo { SemArquivo, Assinada, Prova, ProvaOutroAmbiente, ProvaOutroAno };
    struct Caso {
        const char* nome;
        int numero;
        QString justificativa;
        std::optional<CenarioSefaz> cenario;
        bool lanca;
        QStringList estado;
        QStringList mensagens;
        QString saldo;
        Outra outra = Nenhuma; // another sale of the number
        int pedidos = 1;
        int marcas = 0;               // requests left marked
        Arquivo arquivo = SemArquivo; // kept before: the sale's signed document or a proof
    };
    const QString nao = QStringLiteral("Não enviada|0|N|0");
    const Caso casos[] = {
        {"102",
         9,
         QStringLiteral("curta"),
         {},
         false,
         {QStringLiteral("Inutilizada|102|S|1")},
         {QStringLiteral("102: Inutilização de número homologado")},
         QStringLiteral("102")},
        {"206",
         9,
         kNaoUtilizado,
         CenarioSefaz::Codigo(206),
         true,
         {QStringLiteral("Inutilizada|206|S|1")},
         {QStringLiteral("206: ") + velk::teste::SefazFalsa::Motivo(206)},
         QStringLiteral("102")},
        {"217",
         9,
         kNaoUtilizado,
         CenarioSefaz::Codigo(217),
         true,
         {nao},
         {},
         QStringLiteral("100")},
        {"256",
         9,
         kNaoUtilizado,
         CenarioSefaz::Codigo(256),
         true,
         {QStringLiteral("Inutilizada|256|S|1")},
         {QStringLiteral("256: ") + velk::teste::SefazFalsa::Motivo(256)},
         QStringLiteral("102")},
        {"sem resposta",
         9,
         kNaoUtilizado,
         CenarioSefaz::Http(500),
         true,
         {nao},
         {},
         QStringLiteral("100"),
         Nenhuma,
         1,
         1},
        {"0", 0, kNaoUtilizado, {}, false, {nao}, {}, QStringLiteral("100"), Nenhuma, 0},
        {"autorizada",
         9,
         kNaoUtilizado,
         {},
         false,
         {nao},
         {},
         QStringLiteral("100"),
         Autorizada,
         0},
        {"já inutilizada, com a prova",
         9,
         kNaoUtilizado,
         {},
         false,
         {QStringLiteral("Inutilizada|102|S|1")},
         {},
         QStringLiteral("102"),
         Inutilizada,
         0,
         0,
         Prova},
        {"já inutilizada, sem a prova",
         9,
         kNaoUtilizado,
         CenarioSefaz::Codigo(206),
         true,
         {QStringLiteral("Inutilizada|206|S|1")},
         {QStringLiteral("206: ") + velk::teste::SefazFalsa::Motivo(206)},
         QStringLiteral("102"),
         Inutilizada},
        {"já inutilizada, prova do outro ambiente",
         9,
         kNaoUtilizado,
         CenarioSefaz::Codigo(206),
         true,
         {QStringLiteral("Inutilizada|206|S|1")},
         {QStringLiteral("206: ") + velk::teste::SefazFalsa::Motivo(206)},
         QStringLiteral("102"),
         Inutilizada,
         1,
         0,
         ProvaOutroAmbiente},
        {"já inutilizada, prova de outro ano",
         9,
         kNaoUtilizado,
         CenarioSefaz::Codigo(206),
         true,
         {QStringLiteral("Inutilizada|206|S|1")},
         {QStringLiteral("206: ") + velk::teste::SefazFalsa::Motivo(206)},
         QStringLiteral("102"),
         Inutilizada,
         1,
         0,
         ProvaOutroAno},
        {"contingência assinada",
         9,
         kNaoUtilizado,
         {},
         false,
         {QStringLiteral("Inutilizada|102|S|1")},
         {QStringLiteral("102: Inutilização de número homologado")},
         QStringLiteral("102"),
         Nenhuma,
         1,
         0,
         Assinada},
    };
    RegistraInutilizacaoNFCe();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const int venda = m.Nota({.numero = 9,
                                  .offline = 1,
                                  .protocolo = QString(),
                                  .status = QStringLiteral("Não enviada"),
                                  .cstat = 0});
        m.sql(QStringLiteral(
                  "UPDATE VENDAS SET STATUS_EXPORTA = 1, EXPORTA_CANCELADA = 0 WHERE "
                  "COD_VEN = %1; INSERT INTO ITENS_VENDA (COD_VEN, ORDEM, COD_PRO, NOME_PRO_V, "
                  "QUANT, VALOR, VALOR_CUSTO, CANCELADO, STATUS_EXPORTA) VALUES (%1, 6, "
                  "1, 'A', 2, 2, 1, 0, 1);")
                  .arg(venda));
        PostaDoisItens(m, 0, "NAO");
        if (c.outra == Autorizada)
            m.Nota({.numero = 9});
        else if (c.outra == Inutilizada)
            m.Nota({.numero = 9,
                    .cancelada = QStringLiteral("S"),
                    .status = QStringLiteral("Inutilizada"),
                    .cstat = 102,
                    .chave = QString(44, u'0')});
        DM->ConfiguraNFCe();
        // Each case finds only the proofs it made.
        QDirIterator velhas(velk::MapeiaCaminho(DM->NFCe.Configuracoes().Arquivos().PathInu()),
                            {QStringLiteral("*-procInutNFe.xml")}, QDir::Files,
                            QDirIterator::Subdirectories);
        while (velhas.hasNext())
            QFile::remove(velhas.next());
        QString protocoloProva;
        if (c.arquivo == Prova || c.arquivo == ProvaOutroAmbiente || c.arquivo == ProvaOutroAno) {
            // The earlier voiding of the number, its document kept.
            DM->NFCe.WebServices().Inutiliza(CNPJEmitente, kNaoUtilizado,
                                             c.arquivo == ProvaOutroAno ? 2024 : 2025, 65, 1, 9, 9);
            protocoloProva = DM->NFCe.WebServices().Inutilizacao().Protocolo();
            ASSERT_FALSE(protocoloProva.isEmpty());
            if (c.arquivo == ProvaOutroAmbiente)
                TrocaAmbienteDaProva(DM->NFCe.WebServices().Inutilizacao().NomeArquivo());
        } else if (c.arquivo == Assinada) {
            m.sql(QStringLiteral("UPDATE VENDAS SET ARQ_XML = '<NFe><infNFe/><Signature/></NFe>' "
                                 "WHERE COD_VEN = %1;")
                      .arg(venda));
        }
        const size_t antes = m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).size();
        if (c.cenario)
            m.sefaz().define(ServicoSefaz::Inutilizacao, *c.cenario);
        RoteiroModal r;
        for (int i = 0; i < c.mensagens.size(); ++i)
            m.Responde(r);
        bool lancou = false;
        try {
            EXPECT_TRUE(ChamaInutilizarNFCe(venda, c.numero, QDate(2025, 3, 1), c.justificativa, 1,
                                            c.numero));
        } catch (const std::exception&) {
            lancou = true;
        }
        EXPECT_EQ(lancou, c.lanca);
        EXPECT_EQ(m.textos(), c.mensagens);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_STATUS, NFCE_CSTAT, NFCE_CANCELADA, "
                                          "CANCELADA_VEN FROM VENDAS WHERE COD_VEN = %1")
                               .arg(venda)),
                  c.estado);
        EXPECT_EQ(Retaguarda(m, QStringLiteral("SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO = 1")),
                  QStringList{c.saldo});
        if (c.arquivo == Prova)
            EXPECT_EQ(m.valor(QStringLiteral("SELECT NFCE_PROTOCOLO FROM VENDAS WHERE COD_VEN = %1")
                                  .arg(venda))
                          .toString(),
                      protocoloProva);
        const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::Inutilizacao);
        EXPECT_EQ(int(pedidos.size() - antes), c.pedidos);
        if (pedidos.size() > antes)
            EXPECT_EQ(Elemento(pedidos[antes].mensagem, QStringLiteral("xJust")), kNaoUtilizado);
        const bool tabela =
            Terminal(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                    "RDB$RELATION_NAME = "
                                    "'NFCE_INUTILIZACAO_PEDIDA'")) != QStringList{"0"};
        EXPECT_EQ(tabela ? Terminal(QStringLiteral("SELECT COUNT(*) FROM NFCE_INUTILIZACAO_PEDIDA"))
                               .value(0)
                               .toInt()
                         : 0,
                  c.marcas);
    }
    RegistraInutilizarNFCe({});
}

// The start of the installed program: the login leaves the fiscal state the
// main window loads later unset (document version, QR-code version,
// time-out) and its internet probe not yet answered. A receipt the authority
// authorised whose answer the crash lost and a cancellation the authority
// registered whose record the crash lost are settled as a sale would settle
// them; without internet nothing is asked, the start says so once and both
// sales stay as they were for the next start.
TEST(PartidaInstalada, AcertaComOsServicosDaVenda) {
    const struct {
        const char* nome;
        bool internet;
    } casos[] = {{"com internet", true}, {"sem internet", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const teste::NotaEmitida cancelada = m.Emite();
        m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_PEDIDO_CANCELAMENTO = '2025-03-14 11:00:00' "
                             "WHERE COD_VEN = %1;")
                  .arg(cancelada.venda));
        CancelaSoNaSefaz(m, cancelada);
        const teste::NotaEmitida interrompida = m.Emite();
        m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_PROTOCOLO = NULL, NFCE_STATUS = NULL, "
                             "NFCE_CSTAT = NULL, NFCE_RETORNO = NULL, NFCE_DATA_AUT = NULL, "
                             "OFFLINE = 0 WHERE COD_VEN = %1;")
                  .arg(interrompida.venda));
        const QStringList antesCancelada = EstadoVenda(cancelada.venda);
        const QStringList antesInterrompida = EstadoVenda(interrompida.venda);
        const size_t consultas = m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size();
        const int linhasLog =
            velk::teste::TextoLog().count(QString::fromUtf16(TextoPartidaSemInternet));

        // As the login leaves the program.
        VersaoDFe = 0;
        VersaoQRCodeNFCe = 0;
        EnvioTimeout = 0;
        InternetAtiva = false;
        const QUrl sefaz(m.sefaz().url(ServicoSefaz::ConsultaProtocolo));
        DefineEnderecoVerificaInternet(
            c.internet ? QStringLiteral("https://127.0.0.1:%1/").arg(sefaz.port())
                       : QStringLiteral("https://127.0.0.1:1/"));
        DefineArquivoCAExtra(m.sefaz().caminhoAc());
        {
            // With internet the start tells what it found of the cancellation.
            RoteiroModal r;
            if (c.internet)
                m.Responde(r);
            VerificaVendasNaPartida();
        }
        DefineArquivoCAExtra({});
        DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));

        EXPECT_EQ(bool(InternetAtiva), c.internet);
        if (c.internet) {
            EXPECT_EQ(
                Terminal(QStringLiteral("SELECT NFCE_STATUS || '|' || CANCELADA_VEN || '|' || "
                                        "NFCE_CSTAT FROM VENDAS WHERE COD_VEN = %1")
                             .arg(cancelada.venda)),
                QStringList{QStringLiteral("Cancelada|1|101")});
            EXPECT_EQ(Pedido(cancelada.venda), QVariant(false));
            ASSERT_EQ(m.vistas.size(), 1);
            EXPECT_EQ(m.vistas[0].titulo, QString::fromUtf16(TituloCancelamentosAcertados));
            EXPECT_EQ(m.vistas[0].texto,
                      QString::fromUtf16(TextoCancelamentosAcertados) +
                          QStringLiteral("NFC-e %1: cancelada na SEFAZ, cancelamento gravado.")
                              .arg(cancelada.numero));
            const QString protocolo =
                Terminal(QStringLiteral("SELECT TRIM(NFCE_PROTOCOLO) FROM VENDAS WHERE COD_VEN = "
                                        "%1 AND NFCE_STATUS = 'Autorizada' AND OFFLINE = 0")
                             .arg(interrompida.venda))
                    .value(0);
            EXPECT_EQ(protocolo.size(), 15);
            EXPECT_TRUE(m.sefaz()
                            .protocolo(interrompida.chave)
                            .contains("<nProt>" + protocolo.toLatin1() + "</nProt>"))
                << protocolo.toStdString();
        } else {
            EXPECT_EQ(EstadoVenda(cancelada.venda), antesCancelada);
            EXPECT_EQ(Pedido(cancelada.venda), QVariant(true));
            EXPECT_EQ(EstadoVenda(interrompida.venda), antesInterrompida);
            EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), consultas);
            EXPECT_EQ(velk::teste::TextoLog().count(QString::fromUtf16(TextoPartidaSemInternet)),
                      linhasLog + 1);
            EXPECT_TRUE(m.vistas.isEmpty());
        }
    }
}
