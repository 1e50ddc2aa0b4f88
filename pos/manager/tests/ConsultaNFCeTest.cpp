// Consulting receipts from the manager against the fake authority: the batch
// over the pending receipts (authorisation, automatic voiding of old numbers,
// the 562 key repair), the single consultation (150, a stored rejection over
// 217, a missing file rebuilt and reprinted) and the check of a 562 key.
#include "BancoTeste.h"
#include "Func.h"
#include "MundoGerenciador.h"
#include "UBanco.h"
#include "UConsultaNFCe.h"
#include "UDM.h"
#include "UECF.h"
#include "UFimVenda.h"
#include "UFisNFe.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "ULog.h"
#include "URelogio.h"
#include "UVendaAtual.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

using teste::MundoGerenciador;
using velk::teste::CenarioSefaz;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

// A real sale kept in offline contingency by its first issue, dated `dias`
// days before today.
int Contingencia(MundoGerenciador& m, int dias = 0) {
    const int venda = m.emissao().VendaPadrao();
    InternetAtiva = false;
    EXPECT_TRUE(EmiteNFCe(venda, false));
    InternetAtiva = true;
    EmissaoSilenciosa = false;
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
    if (dias)
        m.sql(QStringLiteral("UPDATE VENDAS SET DATA_VEN = '%1' WHERE COD_VEN = %2;")
                  .arg(velk::Hoje().addDays(-dias).toString(Qt::ISODate))
                  .arg(venda));
    return venda;
}

QVariant Coluna(MundoGerenciador& m, int venda, const char* nome) {
    return m.emissao().coluna(venda, QString::fromLatin1(nome));
}

// The voidings handed to the registry, instead of the voiding routine.
struct InutilizacoesGravadas {
    QStringList chamadas;
    InutilizacoesGravadas() {
        RegistraInutilizarNFCe(
            [this](int venda, int ini, const QDate& data, const QString& just, int serie, int fim) {
                chamadas << QStringLiteral("%1|%2|%3|%4|%5|%6")
                                .arg(venda)
                                .arg(ini)
                                .arg(data.toString(Qt::ISODate), just)
                                .arg(serie)
                                .arg(fim);
            });
    }
    ~InutilizacoesGravadas() { RegistraInutilizarNFCe({}); }
};

struct EmissaoReal {
    EmissaoReal() {
        RegistraEmiteNFCe([](int v, bool r) { return EmiteNFCe(v, r); });
    }
    ~EmissaoReal() { RegistraEmiteNFCe({}); }
};

// Another valid key of this company for that number (normal emission, its
// own numeric code).
QString OutraChave(int numero) {
    return MundoGerenciador::Chave(numero, 1, 1);
}

} // namespace

TEST(ConsultaNFCe, ChaveDo562) {
    const QString cnpj = QStringLiteral("11.222.333/0001-81");
    const QString boa = MundoGerenciador::Chave(57, 1, 1);
    QString digitoErrado = boa;
    digitoErrado[43] = QChar(u'0' + (boa.right(1).toInt() + 1) % 10);
    const struct {
        QString motivo;
        int serie, numero;
        bool aceita;
    } casos[] = {
        {QStringLiteral("Rejeição: Duplicidade de NF-e") + boa + QStringLiteral(" [nRec]"), 1, 57,
         true},
        {QStringLiteral("NF-e") + boa, 1, 57, true},
        {QStringLiteral("NF-e ") + boa, 1, 57, false},         // 44 characters cut one short
        {QStringLiteral("NF-e") + digitoErrado, 1, 57, false}, // check digit
        {QStringLiteral("NF-e") + boa, 2, 57, false},          // the row's series
        {QStringLiteral("NF-e") + boa, 1, 58, false},          // the row's number
        {QStringLiteral("NF-e") + QString(boa).replace(6, 14, QStringLiteral("99888777000161")), 1,
         57, false}, // another CNPJ
        {QStringLiteral("NF-e") + QString(boa).replace(20, 2, QStringLiteral("55")), 1, 57,
         false}, // model 55
        {QStringLiteral("Rejeição sem chave"), 1, 57, false},
    };
    for (const auto& c : casos) {
        const auto chave = ConsultaNFCe::ChaveDoMotivo562(c.motivo, cnpj, c.serie, c.numero);
        EXPECT_EQ(chave.has_value(), c.aceita) << c.motivo.toStdString();
        if (c.aceita && chave)
            EXPECT_EQ(*chave, boa);
    }
}

// The batch: a 100 is authorised with its XML stored and copied for the
// client; a 217 of 9 days is voided, one of 8 is not; a 562 whose reason
// carries the other key gets that key and is authorised, not voided.
TEST(ConsultaNFCe, PendentesEmLote) {
    MundoGerenciador m;
    QTemporaryDir cliente;
    CopiaXMLClienteAtivo = true;
    LocalXMLCliente = cliente.path();
    const int autorizada = Contingencia(m);
    const int nove = Contingencia(m, 9);
    const int oito = Contingencia(m, 8);
    const int trocada = Contingencia(m, 9);
    const int numTrocada = Coluna(m, trocada, "NFCE_NUM").toInt();
    const QString chaveNova = OutraChave(numTrocada);
    ASSERT_NE(chaveNova, Coluna(m, trocada, "CHAVE_NFCE").toString());
    // The list shows the highest number first.
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, [&] {
        CenarioSefaz c = CenarioSefaz::Codigo(562);
        c.xMotivo = QStringLiteral("Rejeição: Duplicidade de NF-e") + chaveNova;
        return c;
    }());
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(100));
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(217));
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(217));
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(100));
    InutilizacoesGravadas inutilizacoes;
    InutilizarNFCeAuto = false;
    auto f = m.Abre();
    f->ui.Image11->click();
    ASSERT_EQ(f->QNFce.rowCount(), 4);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro); // the automatic voiding question: yes
        m.Responde(roteiro);
        f->ui.cmd_consultar_pendentes->click();
    }
    MundoGerenciador::Foto(*f, QStringLiteral("consulta-pendentes"));
    CopiaXMLClienteAtivo = false;
    ASSERT_EQ(m.vistas.size(), 2);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Inutilização automatica"));
    // The receipts the authority does not know are named by its answer.
    const QString naoConsta = QStringLiteral(": 217 - Rejeição: NF-e não consta na base de dados "
                                             "da SEFAZ");
    EXPECT_EQ(m.vistas[1].texto,
              QStringLiteral("Todas as notas elegíveis consultadas!\r\rNota(s) não "
                             "autorizada(s):\rNFC-e %1%3\rNFC-e %2%3")
                  .arg(Coluna(m, oito, "NFCE_NUM").toInt())
                  .arg(Coluna(m, nove, "NFCE_NUM").toInt())
                  .arg(naoConsta));
    EXPECT_FALSE(InutilizarNFCeAuto); // set for this run only
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), 5u);

    EXPECT_EQ(Coluna(m, autorizada, "OFFLINE").toInt(), 0);
    EXPECT_EQ(Coluna(m, autorizada, "NFCE_STATUS").toString().trimmed(),
              QStringLiteral("Autorizada"));
    EXPECT_EQ(Coluna(m, autorizada, "NFCE_CSTAT").toInt(), 100);
    EXPECT_FALSE(Coluna(m, autorizada, "NFCE_PROTOCOLO").toString().trimmed().isEmpty());
    EXPECT_TRUE(Coluna(m, autorizada, "ARQ_XML").toString().contains(QStringLiteral("<protNFe")));
    const QString chave = Coluna(m, autorizada, "CHAVE_NFCE").toString().trimmed();
    const QDateTime aut = Coluna(m, autorizada, "NFCE_DATA_AUT").toDateTime();
    EXPECT_TRUE(QFile::exists(cliente.path() + QStringLiteral("/11222333000181/") +
                              aut.toString(QStringLiteral("yyyyMM")) + u'/' + chave +
                              QStringLiteral("-nfe.xml")));

    EXPECT_EQ(Coluna(m, trocada, "CHAVE_NFCE").toString().trimmed(), chaveNova);
    EXPECT_EQ(Coluna(m, trocada, "NFCE_STATUS").toString().trimmed(), QStringLiteral("Autorizada"));
    EXPECT_EQ(Coluna(m, trocada, "OFFLINE").toInt(), 0);

    EXPECT_EQ(inutilizacoes.chamadas,
              QStringList{QStringLiteral("%1|%2|%3|Número da NFC-e não utilizado|1|%2")
                              .arg(nove)
                              .arg(Coluna(m, nove, "NFCE_NUM").toInt())
                              .arg(velk::Hoje().addDays(-9).toString(Qt::ISODate))});
    // 217 changes nothing in the batch.
    for (const int v : {nove, oito})
        EXPECT_EQ(Coluna(m, v, "OFFLINE").toInt(), 1);
}

// A first issue the start kept unasked (its key stored before the send, no
// status, no protocol: the authority could not be asked then) is asked about
// by "Cons. Pendentes" too, and recorded authorised.
TEST(ConsultaNFCe, PendentesPerguntaAMantidaSemConsulta) {
    MundoGerenciador m;
    const int venda = m.emissao().VendaPadrao();
    ASSERT_TRUE(EmiteNFCe(venda, false));
    const QString chave = Coluna(m, venda, "CHAVE_NFCE").toString().trimmed();
    const QByteArray protocolo = m.sefaz().protocolo(chave);
    ASSERT_FALSE(protocolo.isEmpty());
    m.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 0, NFCE_PROTOCOLO = NULL, NFCE_STATUS = "
                         "NULL, NFCE_CSTAT = NULL, NFCE_RETORNO = NULL, ARQ_XML = NULL WHERE "
                         "COD_VEN = %1;")
              .arg(venda));
    InutilizarNFCeAuto = true; // no question first
    auto f = m.Abre();
    ASSERT_EQ(f->QNFce.rowCount(), 1);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_consultar_pendentes->click();
    }
    InutilizarNFCeAuto = false;
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), 1u);
    EXPECT_EQ(m.textos(), QStringList{QStringLiteral("Todas as notas elegíveis consultadas!")});
    EXPECT_EQ(Coluna(m, venda, "NFCE_STATUS").toString().trimmed(), QStringLiteral("Autorizada"));
    EXPECT_EQ(Coluna(m, venda, "OFFLINE").toInt(), 0);
    EXPECT_FALSE(Coluna(m, venda, "NFCE_PROTOCOLO").toString().trimmed().isEmpty());
    EXPECT_TRUE(Coluna(m, venda, "ARQ_XML").toString().contains(QStringLiteral("<protNFe")));
}

// A 562 whose key fails the checks writes nothing and consults nothing more.
TEST(ConsultaNFCe, Chave562RecusadaNaoGrava) {
    MundoGerenciador m;
    const int venda = Contingencia(m);
    const QString antes = Coluna(m, venda, "CHAVE_NFCE").toString();
    CenarioSefaz c = CenarioSefaz::Codigo(562);
    c.xMotivo = QStringLiteral("Rejeição: NF-e") + QString(OutraChave(999)); // another number
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, c);
    InutilizarNFCeAuto = true;
    auto f = m.Abre();
    f->ui.Image11->click();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_consultar_pendentes->click();
    }
    InutilizarNFCeAuto = false;
    EXPECT_EQ(m.vistas.size(), 1); // no question with automatic voiding on
    EXPECT_EQ(Coluna(m, venda, "CHAVE_NFCE").toString(), antes);
    EXPECT_EQ(Coluna(m, venda, "OFFLINE").toInt(), 1);
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), 1u);
}

// The single consultation: 150 counts as authorised.
TEST(ConsultaNFCe, UmaNota150) {
    MundoGerenciador m;
    const int venda = Contingencia(m);
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(150));
    auto f = m.Abre();
    f->ui.Image11->click();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_consultar_nfce->click();
    }
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Gerenciador NFC-e ") + VersaoBanco);
    EXPECT_EQ(m.vistas[0].texto, QStringLiteral("150: ") + velk::teste::SefazFalsa::Motivo(150));
    EXPECT_EQ(Coluna(m, venda, "NFCE_STATUS").toString().trimmed(), QStringLiteral("Autorizada"));
    EXPECT_EQ(Coluna(m, venda, "NFCE_CSTAT").toInt(), 150);
    EXPECT_EQ(Coluna(m, venda, "OFFLINE").toInt(), 0);
    EXPECT_TRUE(Coluna(m, venda, "ARQ_XML").toString().contains(QStringLiteral("<protNFe")));
}

// 217 over a stored 778 leaves the row as it was; the box shows the answer.
TEST(ConsultaNFCe, UmaNota217SobreRejeicao) {
    MundoGerenciador m;
    const int venda = Contingencia(m);
    const QString texto = QStringLiteral("Rejeição: Informado NCM inexistente");
    m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_CSTAT = 778, NFCE_RETORNO = '%1', "
                         "NFCE_STATUS = 'Rejeitada', NFCE_CORRIGIDA = 'S' WHERE COD_VEN = %2;")
              .arg(texto)
              .arg(venda));
    auto f = m.Abre();
    f->ui.Image11->click();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_consultar_nfce->click();
    }
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].texto, QStringLiteral("217: ") + velk::teste::SefazFalsa::Motivo(217));
    EXPECT_EQ(Coluna(m, venda, "NFCE_CSTAT").toInt(), 778);
    EXPECT_EQ(Coluna(m, venda, "NFCE_STATUS").toString().trimmed(), QStringLiteral("Rejeitada"));
    EXPECT_EQ(Coluna(m, venda, "NFCE_CORRIGIDA").toString().trimmed(), QStringLiteral("S"));

    // Without the stored rejection the row becomes pending again.
    m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_CSTAT = 0 WHERE COD_VEN = %1;").arg(venda));
    f->BtnOkClick();
    m.vistas.clear();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_consultar_nfce->click();
    }
    EXPECT_EQ(Coluna(m, venda, "NFCE_CSTAT").toInt(), 217);
    EXPECT_EQ(Coluna(m, venda, "NFCE_STATUS").toString().trimmed(), QStringLiteral("Não enviada"));
    EXPECT_EQ(Coluna(m, venda, "NFCE_CORRIGIDA").toString().trimmed(), QString());
    EXPECT_EQ(Coluna(m, venda, "OFFLINE").toInt(), 1);
}

// A sale the start-up gave up as never issued (no payments, its cash
// movement not counted) stays given up when a consultation answers 217: it
// never stands again and is never offered for sending.
TEST(ConsultaNFCe, NaoEmitidaNaoVoltaCom217) {
    MundoGerenciador m;
    const int venda = Contingencia(m);
    m.sql(QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1, NFCE_CSTAT = NULL, NFCE_STATUS = "
                         "'Não enviada', OFFLINE = 1, NFCE_CANCELADA = 'N' WHERE COD_VEN = %1; "
                         "UPDATE ITENS_VENDA SET VENDA_CANCELADA = 1 WHERE COD_VEN = %1; "
                         "DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1;")
              .arg(venda));
    const QString linha =
        QStringLiteral("SELECT OFFLINE, CANCELADA_VEN, NFCE_CANCELADA, NFCE_CSTAT, NFCE_STATUS, "
                       "NFCE_CORRIGIDA, (SELECT MIN(VENDA_CANCELADA) FROM ITENS_VENDA I WHERE "
                       "I.COD_VEN = V.COD_VEN) FROM VENDAS V WHERE COD_VEN = %1")
            .arg(venda);
    const QStringList antes = velk::teste::LinhasDaConsulta(DM->IBDatabase.Banco(), linha);
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(217));
    auto f = m.Abre();
    m.Seleciona(*f, Coluna(m, venda, "NFCE_NUM").toInt());
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_consultar_nfce->click();
    }
    ASSERT_EQ(m.vistas.size(), 1) << m.textos().join(u'\n').toStdString();
    EXPECT_EQ(m.vistas[0].texto, QStringLiteral("217: ") + velk::teste::SefazFalsa::Motivo(217));
    EXPECT_EQ(velk::teste::LinhasDaConsulta(DM->IBDatabase.Banco(), linha), antes);
    EXPECT_EQ(Coluna(m, venda, "CANCELADA_VEN").toInt(), 1);
}

// A receipt the authority authorised, and one it cancelled, answered 217 (a
// base out of step, another environment) keep their rows: never pending
// again. The box shows the answer itself, not the row's old status.
TEST(ConsultaNFCe, ComProtocolo217NaoVoltaAPendente) {
    for (const bool cancelada : {false, true}) {
        SCOPED_TRACE(cancelada ? "cancelada" : "autorizada");
        MundoGerenciador m;
        const teste::NotaEmitida a = m.Emite();
        if (cancelada)
            m.sql(QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1, NFCE_CANCELADA = 'S', "
                                 "NFCE_STATUS = 'Cancelada', NFCE_CSTAT = 101, NFCE_RETORNO = "
                                 "'Cancelamento de NF-e homologado' WHERE COD_VEN = %1;")
                      .arg(a.venda));
        const QString linha =
            QStringLiteral("SELECT OFFLINE, CANCELADA_VEN, NFCE_CANCELADA, NFCE_PROTOCOLO, "
                           "NFCE_CSTAT, NFCE_STATUS, CAST(NFCE_RETORNO AS VARCHAR(500)), "
                           "NFCE_CORRIGIDA, NFCE_DATA_AUT FROM VENDAS WHERE COD_VEN = %1")
                .arg(a.venda);
        const QStringList antes = velk::teste::LinhasDaConsulta(DM->IBDatabase.Banco(), linha);
        m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(217));
        auto f = m.Abre();
        m.Seleciona(*f, a.numero);
        {
            RoteiroModal roteiro;
            m.Responde(roteiro);
            f->ui.cmd_consultar_nfce->click();
        }
        ASSERT_EQ(m.vistas.size(), 1) << m.textos().join(u'\n').toStdString();
        EXPECT_EQ(m.vistas[0].texto,
                  QStringLiteral("217: ") + velk::teste::SefazFalsa::Motivo(217));
        EXPECT_EQ(velk::teste::LinhasDaConsulta(DM->IBDatabase.Banco(), linha), antes);
    }
}

// A receipt the consultation finds cancelled is recorded cancelled, and the
// cash no longer counts its money.
TEST(ConsultaNFCe, Cancelada101SemMovimentoDeCaixa) {
    MundoGerenciador m;
    const teste::NotaEmitida a = m.Emite();
    m.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_MOV, COD_EMP, COD_CAI, COD_USU, "
                         "DESCRICAO, MODULO, COD_FORMA, VALOR, CANCELADO, COD_VEN) VALUES (1, 1, "
                         "1, 2, 'VENDA', 'VENDA_PDV', 1, 29.00, 0, %1);")
              .arg(a.venda));
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(101));
    auto f = m.Abre();
    m.Seleciona(*f, a.numero);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_consultar_nfce->click();
    }
    EXPECT_EQ(m.textos(),
              QStringList{QStringLiteral("101: ") + velk::teste::SefazFalsa::Motivo(101)});
    EXPECT_EQ(Coluna(m, a.venda, "NFCE_STATUS").toString().trimmed(), QStringLiteral("Cancelada"));
    EXPECT_EQ(Coluna(m, a.venda, "CANCELADA_VEN").toInt(), 1);
    EXPECT_EQ(velk::teste::LinhasDaConsulta(
                  DM->IBDatabase.Banco(),
                  QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN = %1 "
                                 "AND COALESCE(CANCELADO, 0) = 0")
                      .arg(a.venda)),
              QStringList{QStringLiteral("0")});
}

// A missing file is rebuilt from the stored sale, consulted and reprinted.
TEST(ConsultaNFCe, UmaNotaSemArquivo) {
    MundoGerenciador m;
    EmissaoReal emissao;
    const int venda = m.emissao().VendaPadrao();
    ASSERT_TRUE(EmiteNFCe(venda, false));
    EmissaoSilenciosa = false;
    const QString chave = Coluna(m, venda, "CHAVE_NFCE").toString().trimmed();
    DM->ConfiguraNFCe();
    const QString arquivo =
        TFrmGerenciador::ArquivoNFe(Coluna(m, venda, "NFCE_DATA_AUT").toDateTime(), chave);
    ASSERT_TRUE(QFile::remove(arquivo));
    auto f = m.Abre();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro); // XML not found
        m.Responde(roteiro, true, QString(), QStringLiteral("consulta-reimpressao"));
        m.Responde(roteiro);
        f->ui.cmd_consultar_nfce->click();
    }
    ASSERT_EQ(m.vistas.size(), 3);
    EXPECT_TRUE(m.vistas[0].texto.startsWith(QStringLiteral("XML não encontrado!\r\n")));
    EXPECT_EQ(m.vistas[2].texto, QStringLiteral("100: ") + velk::teste::SefazFalsa::Motivo(100));
    EXPECT_TRUE(QFile::exists(
        TFrmGerenciador::ArquivoNFe(Coluna(m, venda, "DATA_VEN").toDate().startOfDay(), chave)));
    EXPECT_EQ(ArquivoXMLRecuperar, QString());
    EXPECT_EQ(Coluna(m, venda, "NFCE_STATUS").toString().trimmed(), QStringLiteral("Autorizada"));
}

// The protocol update writes the protocol into a file that lacks it.
TEST(ConsultaNFCe, AtualizaProtocolos) {
    MundoGerenciador m;
    const int venda = m.emissao().VendaPadrao();
    ASSERT_TRUE(EmiteNFCe(venda, false));
    EmissaoSilenciosa = false;
    const QString chave = Coluna(m, venda, "CHAVE_NFCE").toString().trimmed();
    DM->ConfiguraNFCe();
    const QString arquivo =
        TFrmGerenciador::ArquivoNFe(Coluna(m, venda, "NFCE_DATA_AUT").toDateTime(), chave);
    // The file as signed, without its protocol.
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    QByteArray xml = a.readAll();
    a.close();
    const qsizetype ini = xml.indexOf("<NFe ");
    const qsizetype fim = xml.indexOf("</NFe>");
    ASSERT_GE(ini, 0);
    ASSERT_GT(fim, ini);
    xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml.mid(ini, fim + 6 - ini);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly | QIODevice::Truncate));
    a.write(xml);
    a.close();
    CodUsuario = 4826;
    auto f = m.Abre();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        m.Responde(roteiro);
        f->ui.cmd_atualiza_protocolo->click();
    }
    CodUsuario = 2;
    ASSERT_EQ(m.vistas.size(), 2);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Atualizar protocolo do XML?"));
    EXPECT_EQ(m.vistas[1].texto,
              QStringLiteral("Nenhuma nota sem protocolo encontra no período informado!"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll().contains("<nProt>"));
}

// With the voiding routine of the manager registered, an old pending sale
// unknown to the authority is voided at the authority and marked: one the
// cashier gave up, and a contingency receipt printed and kept to be sent
// that was never authorised in time (the button refuses that number, the
// automatic voiding exists for it). Each voided number is recorded as the
// button records it (its VENDAS_INUTILIZADAS row). A voiding the authority
// refuses is named as its answer, never as "sem resposta".
TEST(ConsultaNFCe, PendenteAntigoInutilizado) {
    struct Caso {
        const char* nome;
        bool desistida;
        size_t pedidos;
        int cStat;
        QStringList mensagens; // before the closing message
        std::optional<CenarioSefaz> inutilizacao = std::nullopt;
        QString resposta = {}; // of the voiding, ending the closing message's line
    };
    const Caso casos[] = {
        {"desistida", true, 1, 102, {QStringLiteral("102: Inutilização de número homologado")}},
        {"contingência guardada",
         false,
         1,
         102,
         {QStringLiteral("102: Inutilização de número homologado")}},
        {"recusada",
         false,
         1,
         0,
         {},
         [] {
             CenarioSefaz c = CenarioSefaz::Codigo(241);
             c.xMotivo = QStringLiteral("Rejeição: Um número da faixa já foi utilizado");
             return c;
         }(),
         QStringLiteral("; inutilização recusada: 241 - Rejeição: Um número da faixa já foi "
                        "utilizado")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        RegistraJanelasGerenciador();
        const int venda = Contingencia(m, 9);
        if (c.desistida)
            m.sql(QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1 WHERE COD_VEN = %1;")
                      .arg(venda));
        InutilizarNFCeAuto = true;
        if (c.inutilizacao)
            m.sefaz().enfileira(ServicoSefaz::Inutilizacao, *c.inutilizacao);
        auto f = m.Abre();
        f->ui.Image11->click();
        {
            RoteiroModal roteiro;
            for (int i = 0; i <= c.mensagens.size(); ++i)
                m.Responde(roteiro);
            f->ui.cmd_consultar_pendentes->click();
        }
        InutilizarNFCeAuto = false;
        RegistraInutilizarNFCe({});
        RegistraJanela(QStringLiteral("TfrmImportaXML"), {});
        RegistraJanela(QStringLiteral("TFrmGerenciador"), {});
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Inutilizacao).size(), c.pedidos);
        EXPECT_EQ(Coluna(m, venda, "NFCE_CSTAT").toInt(), c.cStat);
        // The closing message names the receipt the authority does not know.
        const QStringList textos = m.textos();
        ASSERT_EQ(textos.size(), c.mensagens.size() + 1);
        EXPECT_EQ(textos.mid(0, c.mensagens.size()), c.mensagens);
        EXPECT_TRUE(textos.back().startsWith(
            QStringLiteral("Todas as notas elegíveis consultadas!\r\rNota(s) não "
                           "autorizada(s):\rNFC-e %1: ")
                .arg(Coluna(m, venda, "NFCE_NUM").toInt())))
            << textos.back().toStdString();
        EXPECT_TRUE(textos.back().endsWith(c.resposta)) << textos.back().toStdString();
        EXPECT_FALSE(textos.back().contains(QStringLiteral("sem resposta")));
        EXPECT_EQ(m.emissao()
                      .valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS_INUTILIZADAS WHERE "
                                            "NFCE_NUM_INI = %1 AND NFCE_NUM_FIN = %1")
                                 .arg(Coluna(m, venda, "NFCE_NUM").toInt()))
                      .toInt(),
                  c.cStat == 102 ? 1 : 0);
    }
}

namespace {

// Runs one consultation road over the list's pending rows: the single
// consultation of the row of that number, or the batch. Gives the texts the
// manager showed.
QStringList Consulta(MundoGerenciador& m, bool lote, int numero) {
    auto f = m.Abre();
    InutilizacoesGravadas inutilizacoes;
    RoteiroModal roteiro;
    m.Responde(roteiro);
    if (lote) {
        InutilizarNFCeAuto = true; // no question first
        f->ui.Image11->click();
        f->ui.cmd_consultar_pendentes->click();
        InutilizarNFCeAuto = false;
    } else {
        m.Seleciona(*f, numero);
        f->ui.cmd_consultar_nfce->click();
    }
    EXPECT_TRUE(inutilizacoes.chamadas.isEmpty());
    return m.textos();
}

QString LeLog() {
    QFile f(velk::ArquivoLog());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString Linha(const QString& consulta) {
    return velk::teste::LinhasDaConsulta(DM->IBDatabase.Banco(), consulta).join(u'\n');
}

} // namespace

// A sale the start-up gave up (its receipt's answer never came) that the
// authority holds authorised after all: either consultation makes it stand
// with the payments it kept and one counting cash movement, marks it for the
// back office and names it.
TEST(ConsultaNFCe, NaoEmitidaAutorizadaVoltaComSeuDinheiro) {
    for (const bool lote : {false, true}) {
        SCOPED_TRACE(lote ? "lote" : "uma nota");
        MundoGerenciador m;
        const int venda = Contingencia(m);
        const int numero = Coluna(m, venda, "NFCE_NUM").toInt();
        m.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_MOV, COD_EMP, COD_CAI, "
                             "COD_USU, DESCRICAO, MODULO, COD_FORMA, VALOR, CANCELADO, COD_VEN) "
                             "VALUES (1, 1, 1, 2, 'VENDA', 'VENDA_PDV', 1, 29.00, 0, %1);")
                  .arg(venda));
        const QString pagamentos = QStringLiteral("SELECT COD_FORMA, VALOR FROM "
                                                  "VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1 "
                                                  "ORDER BY COD_FORMA")
                                       .arg(venda);
        const QString pagos = Linha(pagamentos);
        ASSERT_FALSE(pagos.isEmpty());
        {
            const QSqlDatabase db = DM->IBDatabase.Banco();
            TTransacao t(db);
            VendaNaoEmitida(db, venda, numero);
            t.Commit();
        }
        m.sql(QStringLiteral("UPDATE VENDAS SET EXPORTADO_VELK = 'S' WHERE COD_VEN = %1;")
                  .arg(venda));
        m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(100));
        const QStringList textos = Consulta(m, lote, numero);
        EXPECT_EQ(
            textos,
            QStringList{lote ? QStringLiteral("Todas as notas elegíveis consultadas!")
                             : QStringLiteral("100: ") + velk::teste::SefazFalsa::Motivo(100) +
                                   QStringLiteral("\r\r") + AvisoVendaRetomada(venda, numero)});
        EXPECT_EQ(Linha(QStringLiteral("SELECT CANCELADA_VEN, OFFLINE, NFCE_CANCELADA, "
                                       "NFCE_STATUS, NFCE_CSTAT, EXPORTADO_VELK, (SELECT "
                                       "MAX(VENDA_CANCELADA) FROM ITENS_VENDA I WHERE I.COD_VEN "
                                       "= V.COD_VEN) FROM VENDAS V WHERE COD_VEN = %1")
                            .arg(venda))
                      .toStdString(),
                  "0|0|N|Autorizada|100|N|0");
        EXPECT_EQ(Linha(pagamentos), pagos);
        EXPECT_EQ(Linha(QStringLiteral("SELECT COUNT(*), SUM(VALOR) FROM NEWCAIXA_MOVIMENTOS "
                                       "WHERE COD_VEN = %1 AND COALESCE(CANCELADO, 0) = 0")
                            .arg(venda))
                      .toStdString(),
                  "1|29");
        EXPECT_TRUE(LeLog().contains(AvisoVendaRetomada(venda, numero)));
    }
}

// A contingency receipt found cancelled keeps the authorisation protocol,
// never the event's; a key found through 562 authorised with 150 is
// authorised as with 100. Both consultation roads.
TEST(ConsultaNFCe, CanceladaGuardaAAutorizacaoE562Com150) {
    for (const bool lote : {false, true}) {
        SCOPED_TRACE(lote ? "lote" : "uma nota");
        MundoGerenciador m;
        const int venda = Contingencia(m);
        const int numero = Coluna(m, venda, "NFCE_NUM").toInt();
        m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(101));
        Consulta(m, lote, numero);
        const QString autorizacao = DM->NFCe.WebServices().Consulta().protNFe().nProt;
        ASSERT_FALSE(autorizacao.isEmpty());
        EXPECT_EQ(Coluna(m, venda, "NFCE_STATUS").toString().trimmed(),
                  QStringLiteral("Cancelada"));
        EXPECT_EQ(Coluna(m, venda, "NFCE_PROTOCOLO").toString().trimmed(), autorizacao);

        m.vistas.clear();
        const int outra = Contingencia(m);
        const int numOutra = Coluna(m, outra, "NFCE_NUM").toInt();
        const QString chaveNova = OutraChave(numOutra);
        CenarioSefaz c = CenarioSefaz::Codigo(562);
        c.xMotivo = QStringLiteral("Rejeição: Duplicidade de NF-e") + chaveNova;
        m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, c);
        m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(150));
        Consulta(m, lote, numOutra);
        EXPECT_EQ(Coluna(m, outra, "CHAVE_NFCE").toString().trimmed(), chaveNova);
        EXPECT_EQ(Coluna(m, outra, "NFCE_STATUS").toString().trimmed(),
                  QStringLiteral("Autorizada"));
        EXPECT_EQ(Coluna(m, outra, "NFCE_CSTAT").toInt(), 150);
        EXPECT_EQ(Coluna(m, outra, "OFFLINE").toInt(), 0);
    }
}
