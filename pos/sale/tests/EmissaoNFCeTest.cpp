// The NFC-e of a stored sale against the fake tax authority over HTTPS: the
// main road, the outcomes of every kind of answer, the retries, the document
// built from the sale.
#include "MundoEmissao.h"

#include "Func.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UECF.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "ULog.h"
#include "UPagamentosEfetuados.h"
#include "URelogio.h"
#include "UStatus.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

using ::testing::HasSubstr;
using velk::Currency;
using velk::teste::CenarioSefaz;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

std::string s(const QVariant& v) {
    return v.toString().toStdString();
}

Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

QByteArray Documento() {
    return DM->NFCe.NotasFiscais().Items(0).XMLOriginal();
}

QString Elemento(const QByteArray& xml, const QString& nome) {
    const QRegularExpression re(QStringLiteral("<%1(?: [^>]*)?>(.*?)</%1>").arg(nome),
                                QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(QString::fromUtf8(xml));
    return m.hasMatch() ? m.captured(1) : QString();
}

QStringList Elementos(const QByteArray& xml, const QString& nome) {
    const QRegularExpression re(QStringLiteral("<%1(?: [^>]*)?>(.*?)</%1>").arg(nome),
                                QRegularExpression::DotMatchesEverythingOption);
    QStringList r;
    for (auto it = re.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
        r << it.next().captured(1);
    return r;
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
        return {-1, p.errorString()};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

QString Grava(const QString& nome, const QByteArray& dados) {
    const QString caminho = velk::teste::PastaSaidaTeste(QStringLiteral("emitenfce")) + u'/' + nome;
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(dados);
    return caminho;
}

QString Esquema(const char* nome) {
    return velk::teste::PastaDados() + QStringLiteral("/../../Schemas/ve400/") +
           QString::fromLatin1(nome);
}

// The document left in the test output and checked against its schema;
// empty when valid.
QString ValidaEsquema(const QByteArray& xml, const QString& nome, const char* esquema) {
    const Processo p =
        Executa(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                            Esquema(esquema), Grava(nome, xml)});
    return p.codigo == 0 ? QString() : p.saida;
}

// The sale authorised, its document valid against the schema (left in the
// test output as `nome`) and every batch the authority got valid too.
QByteArray DocumentoAutorizado(teste::MundoEmissao& m, int venda, const char* nome) {
    EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Autorizada");
    const QByteArray xml = Documento();
    EXPECT_EQ(ValidaEsquema(xml, QString::fromLatin1(nome), "procNFe_v4.00.xsd"), QString());
    for (const auto& r : m.sefaz().requisicoes(ServicoSefaz::Autorizacao))
        EXPECT_EQ(r.erroSchema, QString());
    return xml;
}

} // namespace

// A sale of three items of 10.00 with 1.00 of discount, paid 50.00 in cash:
// authorised with the fake's protocol, the answer in the sale's row, the
// discount spread 0.33, 0.33, 0.34, the change 21.00; the next sale takes the
// next number. The nfeProc is valid and its signature verifies.
TEST(EmissaoNFCe, CaminhoPrincipalAutorizaEGravaORetorno) {
    for (const bool semImpressao : {false, true}) {
        SCOPED_TRACE(semImpressao);
        teste::MundoEmissao m;
        SemImpressaoLote = semImpressao;
        const int venda = m.VendaPadrao();
        RoteiroModal roteiro;
        EXPECT_EQ(FechaCupomNFCe(TipoEmissor, QStringLiteral("VENDA AO CONSUMIDOR"), QString()), 0);

        const QString chave = m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString();
        ASSERT_EQ(chave.size(), 44);
        const QByteArray protocolo = m.sefaz().protocolo(chave);
        ASSERT_FALSE(protocolo.isEmpty());
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).toString(),
                  Elemento(protocolo, QStringLiteral("nProt")));
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 100);
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Autorizada");
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_AMBIENTE"))), "HOMOLOGACAO");
        EXPECT_TRUE(m.coluna(venda, QStringLiteral("NFCE_DATA_AUT")).toDateTime().isValid());
        EXPECT_EQ(ValorMonetario(m.coluna(venda, QStringLiteral("TOTAL_VEN"))), M("29"));
        const QByteArray arq = m.coluna(venda, QStringLiteral("ARQ_XML")).toString().toUtf8();
        EXPECT_TRUE(arq.contains("<nfeProc")) << arq.left(200).toStdString();
        EXPECT_EQ(ImprimirNFCe, !semImpressao);

        const QByteArray xml = Documento();
        EXPECT_EQ(Elementos(xml, QStringLiteral("vDesc")),
                  (QStringList{"0.33", "0.33", "0.34", "1.00"}));
        EXPECT_EQ(Elementos(xml, QStringLiteral("vPag")), QStringList{"50.00"});
        EXPECT_EQ(Elemento(xml, QStringLiteral("vTroco")), QStringLiteral("21.00"));
        EXPECT_EQ(Elemento(xml, QStringLiteral("vNF")), QStringLiteral("29.00"));
        // The change goes with the document the closing prints, and only there:
        // nothing is left for the print of another receipt.
        EXPECT_EQ(DM->NFCe.NotasFiscais().Items(0).NFe().pag.vTroco, Currency::DeInteiro(21));
        EXPECT_TRUE(DM->DANFce.vTroco.EhZero());
        EXPECT_EQ(
            m.valor(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")).toInt(),
            m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt() + 1);

        if (!semImpressao) {
            EXPECT_EQ(
                ValidaEsquema(arq, QStringLiteral("nfeProc-autorizada.xml"), "procNFe_v4.00.xsd"),
                QString());
            const Processo v =
                Executa(QStringLiteral("xmlsec1"),
                        {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), m.acPem(),
                         QStringLiteral("--id-attr:Id"), QStringLiteral("infNFe"),
                         velk::teste::PastaSaidaTeste(QStringLiteral("emitenfce")) +
                             QStringLiteral("/nfeProc-autorizada.xml")});
            EXPECT_EQ(v.codigo, 0) << v.saida.toStdString();
        }

        const int numero = m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt();
        const int seguinte = m.VendaPadrao();
        EXPECT_TRUE(EmiteNFCe(seguinte, false));
        EXPECT_EQ(m.coluna(seguinte, QStringLiteral("NFCE_NUM")).toInt(), numero + 1);
        EXPECT_EQ(s(m.coluna(seguinte, QStringLiteral("NFCE_STATUS"))), "Autorizada");
    }
}

namespace {

int Contador(teste::MundoEmissao& m) {
    return m
        .valor(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1 AND COD_EMP = 1"))
        .toInt();
}

// One outcome of an issue: what is prepared, how many message windows come
// (answered Yes or No), and what the sale's row, the result, the print flag
// and the terminal counter (relative to the number first drawn) are after.
struct CasoResultado {
    const char* nome;
    bool reenvio;
    std::function<void(teste::MundoEmissao&, int venda)> prepara;
    int mensagens;
    bool sim;
    bool resultado;
    bool imprimir;
    const char* status;   // nullptr: not checked
    int offline;          // -1: not checked
    int contador;         // CAIXA.NFCE_NUMERO - the first number
    const char* mensagem; // in the first message; nullptr: none checked
    std::function<void(teste::MundoEmissao&, int venda, int numero)> confere;
};

void Executa(const CasoResultado& c) {
    SCOPED_TRACE(c.nome);
    teste::MundoEmissao m;
    const int venda = m.VendaPadrao();
    int numero = Contador(m);
    int base = numero;
    if (c.reenvio) {
        // A receipt kept in contingency, resent from the manager.
        InternetAtiva = false;
        ASSERT_TRUE(EmiteNFCe(venda, false));
        InternetAtiva = true;
        EmissaoSilenciosa = false;
        ImprimirNFCe = false;
        numero = m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt();
        base = Contador(m);
    }
    c.prepara(m, venda);
    teste::MensagensVistas vistas;
    bool resultado = false;
    {
        RoteiroModal roteiro;
        for (int i = 0; i < c.mensagens; ++i)
            vistas.Responde(roteiro, c.sim);
        resultado = EmiteNFCe(venda, c.reenvio);
    }
    EXPECT_EQ(resultado, c.resultado);
    EXPECT_EQ(ImprimirNFCe, c.imprimir);
    if (c.status)
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), c.status);
    if (c.offline >= 0)
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), c.offline);
    EXPECT_EQ(Contador(m) - base, c.contador);
    if (c.mensagem) {
        ASSERT_FALSE(vistas.textos.isEmpty());
        EXPECT_THAT(vistas.textos.front().toStdString(), HasSubstr(c.mensagem));
    }
    if (c.confere)
        c.confere(m, venda, numero);
}

void Rejeita(teste::MundoEmissao& m, int cStat, const QString& motivo = {}) {
    CenarioSefaz c = CenarioSefaz::Codigo(104, cStat);
    c.xMotivoItem = motivo;
    m.sefaz().enfileira(ServicoSefaz::Autorizacao, c);
}

const auto Nada = [](teste::MundoEmissao&, int) {};

// The cash movement the closing stores for a sale before its issue.
void GuardaMovimento(teste::MundoEmissao& m, int venda) {
    m.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                         "COD_VEN) VALUES (1, 1, 'VENDA_PDV', 29, %1);")
              .arg(venda));
}

int Movimentos(teste::MundoEmissao& m, int venda) {
    return m
        .valor(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN = %1 "
                              "AND COALESCE(CANCELADO, 0) = 0")
                   .arg(venda))
        .toInt();
}

// The key's emission type (its 35th digit).
QChar TipoEmissaoDaChave(teste::MundoEmissao& m, int venda) {
    const QString chave = m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString();
    return chave.size() == 44 ? chave.at(34) : QChar();
}

} // namespace

// First issues: no internet, numbers voided or cancelled or taken at the
// authority, rejections sent to contingency, and the question of rule
// "print offline?" answered either way.
TEST(EmissaoNFCe, ResultadosDaPrimeiraEmissao) {
    const CasoResultado casos[] = {
        {"sem internet", false, [](teste::MundoEmissao&, int) { InternetAtiva = false; }, 0, true,
         true, true, "Não enviada", 1, 1, nullptr,
         [](teste::MundoEmissao& m, int venda, int) {
             EXPECT_EQ(TipoEmissaoDaChave(m, venda), u'9');
             EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
         }},
        {"206 e depois 100", false, [](teste::MundoEmissao& m, int) { Rejeita(m, 206); }, 0, true,
         true, true, "Autorizada", 0, 2, nullptr,
         [](teste::MundoEmissao& m, int venda, int numero) {
             EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), numero + 1);
             EXPECT_EQ(m.coluna(venda, QStringLiteral("CANCELADA_VEN")).toInt(), 0);
             EXPECT_EQ(m.valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS_INUTILIZADAS WHERE "
                                              "NFCE_NUM_INI = %1 AND NFCE_NUM_FIN = %1")
                                   .arg(numero))
                           .toInt(),
                       1);
             EXPECT_EQ(s(m.valor(QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE NFCE_NUM = "
                                                "%1 AND COD_VEN <> %2")
                                     .arg(numero)
                                     .arg(venda))),
                       "Inutilizada");
         }},
        {"218 e depois 100", false, [](teste::MundoEmissao& m, int) { Rejeita(m, 218); }, 0, true,
         true, true, "Autorizada", 0, 2, nullptr,
         [](teste::MundoEmissao& m, int venda, int numero) {
             EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), numero + 1);
         }},
        {"539 e depois 100", false, [](teste::MundoEmissao& m, int) { Rejeita(m, 539); }, 0, true,
         true, true, "Autorizada", 0, 2, nullptr,
         [](teste::MundoEmissao& m, int venda, int numero) {
             EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), numero + 1);
         }},
        {"386 vai para contingência", false, [](teste::MundoEmissao& m, int) { Rejeita(m, 386); },
         1, true, true, true, "Rejeitada", 1, 1, "A NFC-e será emitida em contingência!",
         [](teste::MundoEmissao& m, int venda, int) {
             EXPECT_EQ(TipoEmissaoDaChave(m, venda), u'9');
             EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 386);
         }},
        {"230: a IE, depois a pergunta respondida não", false,
         [](teste::MundoEmissao& m, int) { Rejeita(m, 230); }, 2, false, false, false, "Rejeitada",
         0, 0, "Verifique se a IE informada está igual à do site da Receita Estadual", nullptr},
        // The authority already holds the key sent: it is consulted, and
        // without its protocol the sale closes pending under that key; no
        // question, no contingency document with a second key.
        {"204 consultada", false, [](teste::MundoEmissao& m, int) { Rejeita(m, 204); }, 0, true,
         true, false, nullptr, 1, 1, nullptr,
         [](teste::MundoEmissao& m, int venda, int numero) {
             EXPECT_EQ(TipoEmissaoDaChave(m, venda), u'1');
             EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 204);
             EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), numero);
             const QString chave =
                 m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
             const auto enviados = m.sefaz().requisicoes(ServicoSefaz::Autorizacao);
             ASSERT_EQ(enviados.size(), 1u);
             EXPECT_TRUE(enviados[0].mensagem.contains(chave.toUtf8()));
             const auto consultas = m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo);
             ASSERT_EQ(consultas.size(), 1u);
             EXPECT_TRUE(consultas[0].mensagem.contains(chave.toUtf8()));
         }},
        {"certificado fora da pasta", false,
         [](teste::MundoEmissao& m, int) {
             m.sql(QStringLiteral("UPDATE PARAMETROS SET NUMERO_SERIE_CERTIFICADO = 'ABCDEF';"));
         },
         1, true, true, false, nullptr, 1, 1, "Um certificado válido e necessário para continuar!",
         [](teste::MundoEmissao& m, int venda, int) {
             EXPECT_EQ(s(m.coluna(venda, QStringLiteral("CHAVE_NFCE"))), std::string(44, '0'));
             EXPECT_EQ(TipoEmissor, 99);
             EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
         }},
        {"esquema recusado", false,
         [](teste::MundoEmissao& m, int) {
             m.sql(QStringLiteral("UPDATE EMPRESA SET RAZAO_EMP = 'X' WHERE COD_EMP = 1;"));
         },
         1, true, true, false, nullptr, 1, 1, "Erro ao gerar XML, verifique!", nullptr},
    };
    for (const CasoResultado& c : casos)
        Executa(c);
}

// Resends from the manager: no internet, voided number, rejections, a
// cancelled receipt, a duplicate naming its key, refused payments rewritten.
TEST(EmissaoNFCe, ResultadosDoReenvio) {
    const QString duplicidade =
        QStringLiteral("Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso "
                       "[chNFe:31250311222333000181650010000009991000000017][nProt:"
                       "131250000000999][dhAut:2025-03-14T10:00:00-03:00]");
    const CasoResultado casos[] = {
        {"sem internet", true, [](teste::MundoEmissao&, int) { InternetAtiva = false; }, 1, true,
         false, false, "Não enviada", 1, 0, "Sem internet, verifique!", nullptr},
        // The number voided and the receipt cancelled end the sale: its
        // money no longer counts in the cash. A refused receipt still stands.
        {"206", true,
         [](teste::MundoEmissao& m, int venda) {
             GuardaMovimento(m, venda);
             Rejeita(m, 206);
         },
         1, true, true, false, "Inutilizada", 0, 0, "Erro ao Enviar Nota:",
         [](teste::MundoEmissao& m, int venda, int) {
             EXPECT_EQ(m.coluna(venda, QStringLiteral("CANCELADA_VEN")).toInt(), 1);
             EXPECT_EQ(Movimentos(m, venda), 0);
         }},
        {"778", true,
         [](teste::MundoEmissao& m, int venda) {
             GuardaMovimento(m, venda);
             Rejeita(m, 778);
         },
         1, true, false, false, "Rejeitada", 1, 0, "Erro ao Enviar Nota:",
         [](teste::MundoEmissao& m, int venda, int) { EXPECT_EQ(Movimentos(m, venda), 1); }},
        {"218", true,
         [](teste::MundoEmissao& m, int venda) {
             GuardaMovimento(m, venda);
             Rejeita(m, 218);
         },
         1, true, false, false, "Cancelada", 0, 0, "Nota Cancelada!",
         [](teste::MundoEmissao& m, int venda, int) {
             EXPECT_EQ(m.valor(QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = %1 "
                                              "AND VENDA_CANCELADA = 1")
                                   .arg(venda))
                           .toInt(),
                       3);
             EXPECT_EQ(Movimentos(m, venda), 0);
         }},
        {"539 com a chave no motivo", true,
         [duplicidade](teste::MundoEmissao& m, int) { Rejeita(m, 539, duplicidade); }, 1, true,
         false, false, nullptr, -1, 0,
         "Nota já autorizada. Consulte a nota para atualizar seu status!",
         [](teste::MundoEmissao& m, int venda, int) {
             EXPECT_EQ(s(m.coluna(venda, QStringLiteral("CHAVE_NFCE"))),
                       "31250311222333000181650010000009991000000017");
         }},
        // A duplicate whose reason names no key: the sale keeps the key of
        // the document the consumer holds; the next resend sends it again.
        {"539 sem chave no motivo", true,
         [](teste::MundoEmissao& m, int) {
             Rejeita(
                 m, 539,
                 QStringLiteral("Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso"));
         },
         1, true, false, false, "Rejeitada", 1, 0,
         "Nota já autorizada. Consulte a nota para atualizar seu status!",
         [](teste::MundoEmissao& m, int venda, int) {
             EXPECT_EQ(TipoEmissaoDaChave(m, venda), u'9');
             EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 539);
             const QString chave =
                 m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
             RoteiroModal roteiro;
             EXPECT_TRUE(EmiteNFCe(venda, true));
             const auto enviados = m.sefaz().requisicoes(ServicoSefaz::Autorizacao);
             ASSERT_EQ(enviados.size(), 2u);
             EXPECT_TRUE(enviados[1].mensagem.contains(chave.toUtf8()));
             EXPECT_EQ(m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed(), chave);
         }},
        {"865 e depois 100", true, [](teste::MundoEmissao& m, int) { Rejeita(m, 865); }, 0, true,
         true, true, "Autorizada", 0, 0, nullptr,
         [](teste::MundoEmissao& m, int venda, int) {
             EXPECT_EQ(m.valor(QStringLiteral("SELECT LIST(COD_FORMA || ':' || VALOR, ' ') FROM "
                                              "VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1")
                                   .arg(venda))
                           .toString(),
                       QStringLiteral("1:29.00 2:0.00"));
             EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 2u);
         }},
        {"539 com o suporte recuperando XML", true,
         [duplicidade](teste::MundoEmissao& m, int) {
             Rejeita(m, 539, duplicidade);
             CodUsuario = 4826;
             RecuperaXML = true;
         },
         1, true, true, false, "Autorizada", 0, 0, nullptr,
         [](teste::MundoEmissao& m, int venda, int) {
             EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 100);
             EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_RETORNO"))), "RECUPERAÇÃO DE XML");
             CodUsuario = 2;
             RecuperaXML = false;
         }},
    };
    for (const CasoResultado& c : casos)
        Executa(c);
}

// Connection failures are retried within the call: two retries and three
// time-outs give three requests, then contingency without a message. A
// rejection whose reason merely holds "12030" is not retried: its message
// shows, then contingency.
TEST(EmissaoNFCe, RetentativasDeConexao) {
    {
        teste::MundoEmissao m;
        TentativasReenvio = 2;
        // Each try's request must reach the stand-in before the client gives up
        // (one second did not always cover an instrumented TLS handshake), and
        // the client still gives up well before the stand-in's silence ends.
        EnvioTimeout = 2500;
        for (int i = 0; i < 3; ++i)
            m.sefaz().enfileira(ServicoSefaz::Autorizacao,
                                CenarioSefaz::Trava(std::chrono::milliseconds(4000)));
        // The question about the key sent gets no answer either: offline.
        m.sefaz().define(ServicoSefaz::ConsultaProtocolo,
                         CenarioSefaz::Trava(std::chrono::milliseconds(4000)));
        const int venda = m.VendaPadrao();
        RoteiroModal roteiro; // no window may come
        EXPECT_TRUE(EmiteNFCe(venda, false));
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 3u);
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), 1u);
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Não enviada");
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
        EXPECT_TRUE(ImprimirNFCe);
        EXPECT_TRUE(EmissaoSilenciosa);
    }
    {
        teste::MundoEmissao m;
        TentativasReenvio = 2;
        Rejeita(m, 225, QStringLiteral("Rejeição: Falha no Schema XML da NFe [12030]"));
        const int venda = m.VendaPadrao();
        teste::MensagensVistas vistas;
        {
            RoteiroModal roteiro;
            vistas.Responde(roteiro);
            EXPECT_TRUE(EmiteNFCe(venda, false));
        }
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
        ASSERT_EQ(vistas.textos.size(), 1);
        EXPECT_THAT(vistas.textos[0].toStdString(), HasSubstr("12030"));
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Rejeitada");
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
    }
}

// A first issue whose send times out asks the authority about the key it
// sent before it goes offline under another. Found authorised (in time or
// late) the sale is that receipt: its protocol and XML stored, the document
// in hand (the one the closing prints) authorised, the number used once.
// Unknown there, or no answer to the question either: offline as before.
TEST(EmissaoNFCe, TempoEsgotadoPerguntaPelaChaveEnviada) {
    const struct {
        const char* nome;
        std::optional<CenarioSefaz> consulta; // nothing: what the authority holds
        int cStat;                            // 0: offline
    } casos[] = {
        {"autorizada", std::nullopt, 100},
        {"autorizada fora de prazo", CenarioSefaz::Codigo(150), 150},
        {"desconhecida", CenarioSefaz::Codigo(217), 0},
        {"consulta sem resposta", CenarioSefaz::Trava(std::chrono::seconds(30)), 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::MundoEmissao m;
        // Room for an instrumented TLS handshake to reach the stand-in; the
        // answer is held far longer than that.
        EnvioTimeout = 5000;
        m.sefaz().seguraProximaGravada(std::chrono::seconds(30));
        if (c.consulta)
            m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, *c.consulta);
        const int venda = m.VendaPadrao();
        const int numero = Contador(m);
        bool r = false;
        {
            RoteiroModal roteiro; // no window may come
            r = EmiteNFCe(venda, false);
        }
        EXPECT_TRUE(r);
        EXPECT_TRUE(ImprimirNFCe);
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), 1u);
        // The authority authorised the key sent, and only that one.
        const QStringList autorizadas = m.sefaz().chavesAutorizadas();
        ASSERT_EQ(autorizadas.size(), 1);
        const QString enviada = autorizadas.front();
        EXPECT_EQ(enviada.mid(34, 1), QStringLiteral("1"));
        const QString chave = m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
        const velk::NotaFiscal& nota = DM->NFCe.NotasFiscais().Items(0);
        EXPECT_EQ(nota.NumID(), chave);
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), numero);
        EXPECT_EQ(Contador(m), numero + 1);
        if (c.cStat != 0) {
            EXPECT_EQ(chave, enviada);
            EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
            EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), c.cStat);
            EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Autorizada");
            EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).toString(),
                      Elemento(m.sefaz().protocolo(enviada), QStringLiteral("nProt")));
            const QByteArray arq = m.coluna(venda, QStringLiteral("ARQ_XML")).toString().toUtf8();
            EXPECT_TRUE(arq.contains("<nfeProc")) << arq.left(200).toStdString();
            EXPECT_EQ(nota.NFe().Ide.tpEmis, velk::teNormal);
            EXPECT_TRUE(Documento().contains("<protNFe"));
        } else {
            EXPECT_NE(chave, enviada);
            EXPECT_EQ(chave.mid(34, 1), QStringLiteral("9"));
            EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
            EXPECT_EQ(nota.NFe().Ide.tpEmis, velk::teOffLine);
        }
    }
}

// The first try of a first issue reaches the authority, which authorises it
// and answers after the terminal gave up; the retry of the same key fails
// in any way (a gateway's 504, the service paused, or the internet gone
// before it is sent). The key of the first try is asked
// about before anything else: the sale is that receipt, one key for the
// number, no question and no second key.
TEST(EmissaoNFCe, TentativaQuePodeTerChegadoPerguntadaAntesDeOutraChave) {
    enum class Segunda { Resposta, SemInternet };
    const struct {
        const char* nome;
        Segunda segunda;
        CenarioSefaz cenario; // of the second try, when it reaches the authority
        std::size_t envios;   // authorisation requests the authority received
    } casos[] = {
        {"504", Segunda::Resposta, CenarioSefaz::Http(504), 2},
        {"108", Segunda::Resposta, CenarioSefaz::Codigo(108), 2},
        {"sem internet", Segunda::SemInternet, {}, 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::MundoEmissao m;
        TentativasReenvio = 1;
        // Room for an instrumented TLS handshake to reach the stand-in; the
        // answer is held far longer than that.
        EnvioTimeout = 5000;
        m.sefaz().seguraProximaGravada(std::chrono::seconds(30));
        m.sefaz().enfileira(ServicoSefaz::Autorizacao, CenarioSefaz());
        if (c.segunda == Segunda::Resposta)
            m.sefaz().enfileira(ServicoSefaz::Autorizacao, c.cenario);
        // The first send is the moment to change what the second meets.
        bool primeiro = true;
        DM->NFCe.SetOnStatusChange([&](QObject*) {
            if (!primeiro || DM->NFCe.Status() != velk::stNFeRecepcao)
                return;
            primeiro = false;
            if (c.segunda == Segunda::SemInternet)
                InternetAtiva = false;
        });
        const int venda = m.VendaPadrao();
        const int numero = Contador(m);
        bool r = false;
        {
            RoteiroModal roteiro; // no window may come
            r = EmiteNFCe(venda, false);
        }
        DM->NFCe.SetOnStatusChange({});
        EXPECT_TRUE(r);
        EXPECT_TRUE(ImprimirNFCe);
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), c.envios);
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), 1u);
        const QStringList autorizadas = m.sefaz().chavesAutorizadas();
        ASSERT_EQ(autorizadas.size(), 1);
        const QString enviada = autorizadas.front();
        const QString chave = m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
        EXPECT_EQ(chave, enviada);
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Autorizada");
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).toString(),
                  Elemento(m.sefaz().protocolo(enviada), QStringLiteral("nProt")));
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), numero);
        // The next sale never gets this number again.
        int proximo = 0, serie = 0;
        DM->NovoNumeroNFCe(proximo, serie, false);
        EXPECT_EQ(proximo, numero + 1);
        const velk::NotaFiscal& nota = DM->NFCe.NotasFiscais().Items(0);
        EXPECT_EQ(nota.NumID(), enviada);
        EXPECT_EQ(nota.NFe().Ide.tpEmis, velk::teNormal);
        EXPECT_TRUE(Documento().contains("<protNFe"));
    }
}

// A call made while one runs (from a message window) returns false at once;
// an exception out of the issue is logged by FechaCupomNFCe as not issued,
// the grid reloaded, and the next call issues normally.
TEST(EmissaoNFCe, ChamadaAninhadaEExcecao) {
    teste::MundoEmissao m;
    const int venda = m.VendaPadrao();
    Rejeita(m, 386);
    bool aninhada = true;
    {
        RoteiroModal roteiro;
        roteiro.espera(QString(), [&](QDialog& janela) {
            aninhada = EmiteNFCe(venda, false);
            janela.accept();
        });
        EXPECT_TRUE(EmiteNFCe(venda, false));
    }
    EXPECT_FALSE(aninhada);

    const int outra = m.VendaPadrao();
    m.sql(QStringLiteral("CREATE EXCEPTION E_TESTE_EMISSAO 'gravação recusada';"
                         "SET TERM ^ ;"
                         "CREATE TRIGGER T_TESTE_EMISSAO FOR VENDAS BEFORE UPDATE AS BEGIN "
                         "IF (NEW.NFCE_STATUS = 'Rejeitada') THEN EXCEPTION E_TESTE_EMISSAO; END^"
                         "SET TERM ; ^"));
    Rejeita(m, 225);
    int recargas = 0;
    RecarregaFormasPagamentoFechamento = [&] { ++recargas; };
    {
        teste::MensagensVistas vistas;
        RoteiroModal roteiro;
        vistas.Responde(roteiro);
        vistas.Responde(roteiro, false);
        EXPECT_EQ(FechaCupomNFCe(TipoEmissor, QStringLiteral("VENDA AO CONSUMIDOR"), QString()), 1);
    }
    EXPECT_EQ(recargas, 1);
    m.sql(QStringLiteral("DROP TRIGGER T_TESTE_EMISSAO;"));
    RoteiroModal roteiro;
    EXPECT_TRUE(EmiteNFCe(outra, false));
    EXPECT_EQ(s(m.coluna(outra, QStringLiteral("NFCE_STATUS"))), "Autorizada");
}

namespace {

// One document built from a stored sale: what is changed before the issue,
// and what the authorised document then holds.
struct CasoDocumento {
    const char* nome;
    std::function<int(teste::MundoEmissao&)> venda; // stores the sale, gives its code
    std::function<void(const QByteArray& xml)> confere;
};

int VendaComCliente(teste::MundoEmissao& m, int cliente, const QString& nome, const QString& doc) {
    const int venda = m.VendaPadrao();
    m.sql(QStringLiteral("UPDATE VENDAS SET COD_CLI = %1, R04_NOME_CLIENTE = '%2', "
                         "R04_CNPJ_CLIENTE = '%3' WHERE COD_VEN = %4;")
              .arg(cliente)
              .arg(nome, doc)
              .arg(venda));
    return venda;
}

} // namespace

// Recipient, products, taxes, payments and additional information as the
// document takes them from the stored sale; every document authorised, so
// signed and valid against the schemas (the fake checks the batch).
TEST(EmissaoNFCe, DocumentoDaVendaGravada) {
    const auto SemDest = [](const QByteArray& xml) { EXPECT_FALSE(xml.contains("<dest>")); };
    const CasoDocumento casos[] = {
        {"cliente padrão com 000.000.000-00",
         [](teste::MundoEmissao& m) {
             return VendaComCliente(m, 1, QStringLiteral("JOSE"), QStringLiteral("000.000.000-00"));
         },
         SemDest},
        {"CPF provisório da instalação",
         [](teste::MundoEmissao& m) {
             return VendaComCliente(m, 1, QStringLiteral("JOSE"), QStringLiteral("111.111.111.11"));
         },
         SemDest},
        {"cliente 0 com dígitos errados",
         [](teste::MundoEmissao& m) {
             const int v =
                 VendaComCliente(m, 0, QStringLiteral("JOSE"), QStringLiteral("123.456.789-00"));
             m.sql(
                 QStringLiteral("INSERT INTO VENDAS_CLIENTES_AVULSO (COD_VEN, CNPJ_CLI, NOME_CLI, "
                                "ENDRES_CLI, NUMRES_CLI, CODIGO_IBGE, CIDRES_CLI, BAIRES_CLI, "
                                "ESTRES_CLI, CEPRES_CLI) VALUES (%1, '123.456.789-00', 'JOSE', "
                                "'RUA A', '10', 3106200, 'BELO HORIZONTE', 'CENTRO', 'MG', "
                                "'30160011');")
                     .arg(v));
             return v;
         },
         SemDest},
        {"endereço do consumidor avulso",
         [](teste::MundoEmissao& m) {
             EnderecoClienteVenda = QStringLiteral("RUA DAS ACACIAS");
             NumeroClienteVenda = QStringLiteral("45");
             BairroClienteVenda = QStringLiteral("SAVASSI");
             CidadeClienteVenda = QStringLiteral("BELO HORIZONTE");
             UFClienteVenda = QStringLiteral("MG");
             IBGEClienteVenda = 3106200;
             CEPClienteVenda = 30140000;
             return VendaComCliente(m, 1, QStringLiteral("JOSE DA SILVA"),
                                    QStringLiteral("529.982.247-25"));
         },
         [](const QByteArray& xml) {
             EXPECT_EQ(Elemento(xml, QStringLiteral("CPF")), QStringLiteral("52998224725"));
             EXPECT_EQ(
                 Elemento(Elemento(xml, QStringLiteral("dest")).toUtf8(), QStringLiteral("xLgr")),
                 QStringLiteral("RUA DAS ACACIAS"));
             EnderecoClienteVenda.clear();
             IBGEClienteVenda = 0;
         }},
        {"cliente cadastrado com 000.000.000-00",
         [](teste::MundoEmissao& m) {
             m.sql(QStringLiteral("UPDATE CLIENTE SET CNPJ_CLI = '000.000.000-00' WHERE "
                                  "COD_CLI = 2;"));
             return VendaComCliente(m, 2, QStringLiteral("ANA"), QStringLiteral("000.000.000-00"));
         },
         SemDest},
        {"NCM e CEST vazios, número de série",
         [](teste::MundoEmissao& m) {
             m.sql(QStringLiteral("UPDATE PRODUTO SET COD_NCM = NULL, CEST = NULL, DESC_CUPOM = "
                                  "'CELULAR' WHERE COD_PRO = 4;"));
             const int v =
                 m.NovaVenda({1, 4}, M("10"), {}, {{1, QStringLiteral("DINHEIRO"), M("20")}}, {});
             m.sql(QStringLiteral("UPDATE ITENS_VENDA SET NSERIE = '123' WHERE COD_VEN = %1 "
                                  "AND COD_PRO = 4;")
                       .arg(v));
             return v;
         },
         [](const QByteArray& xml) {
             // In homologation the writer replaces the first item's description.
             EXPECT_EQ(Elementos(xml, QStringLiteral("NCM")).value(1), QStringLiteral("99999999"));
             EXPECT_EQ(Elementos(xml, QStringLiteral("CEST")).value(1), QStringLiteral("0000000"));
             EXPECT_EQ(Elementos(xml, QStringLiteral("xProd")).value(1),
                       QStringLiteral("CELULAR - NS: 123"));
         }},
        {"Simples Nacional com base de ICMS no XML",
         [](teste::MundoEmissao& m) {
             BaseICMSXML = true;
             m.sql(QStringLiteral(
                 "INSERT INTO GRUPO_ICMS VALUES (100, 'TRIBUTADO 18', 18, 'TRI', '000', 'I', 'S');"
                 "UPDATE PRODUTO SET CFOP_VENDAS_CF_EST = 5102, ICMS_CF_EST = 100, CSOSN = '102' "
                 "WHERE COD_PRO = 5;"
                 "UPDATE PRODUTO SET CFOP_VENDAS_CF_EST = 5405, CSOSN = '500' WHERE COD_PRO = 6;"));
             return m.NovaVenda({5, 6}, M("10"), {}, {{1, QStringLiteral("DINHEIRO"), M("20")}},
                                {});
         },
         [](const QByteArray& xml) {
             EXPECT_EQ(Elementos(xml, QStringLiteral("CSOSN")), (QStringList{"900", "500"}));
             EXPECT_EQ(
                 Elemento(Elemento(xml, QStringLiteral("ICMSTot")).toUtf8(), QStringLiteral("vBC")),
                 QStringLiteral("10.00"));
             BaseICMSXML = false;
         }},
        {"CARTAO sem crédito nem débito",
         [](teste::MundoEmissao& m) {
             m.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_OBSERVACAO = NULL;"));
             return m.NovaVenda({1}, M("10"), {}, {{3, QStringLiteral("CARTAO"), M("10")}}, {});
         },
         [](const QByteArray& xml) {
             EXPECT_EQ(Elemento(xml, QStringLiteral("tPag")), QStringLiteral("01"));
             EXPECT_EQ(Elemento(xml, QStringLiteral("infCpl")), QStringLiteral("|"));
         }},
        // Store credit is 05 whatever the form is called: the upgrade left
        // the index's label "PROMISSORIA" on the form it renamed "PRAZO",
        // and a shop may name its own credit form as it likes.
        {"promissória do banco atualizado",
         [](teste::MundoEmissao& m) {
             return m.NovaVenda({1, 2, 3}, M("10"), {},
                                {{5, QStringLiteral("PROMISSORIA"), M("30")}}, {});
         },
         [](const QByteArray& xml) {
             EXPECT_EQ(Elemento(xml, QStringLiteral("tPag")), QStringLiteral("05"));
             EXPECT_EQ(Elementos(xml, QStringLiteral("xPag")), QStringList());
             EXPECT_EQ(Elemento(xml, QStringLiteral("vPag")), QStringLiteral("30.00"));
         }},
        {"crediário da loja",
         [](teste::MundoEmissao& m) {
             m.sql(QStringLiteral("INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, TIPO) VALUES "
                                  "(21, 'CREDIARIO', 'PR');"));
             return m.NovaVenda({1, 2}, M("10"), {}, {{21, QStringLiteral("CREDIARIO"), M("20")}},
                                {});
         },
         [](const QByteArray& xml) {
             EXPECT_EQ(Elemento(xml, QStringLiteral("tPag")), QStringLiteral("05"));
             EXPECT_EQ(Elementos(xml, QStringLiteral("xPag")), QStringList());
         }},
        {"só cartão de 50,00 com troco de 5,00",
         [](teste::MundoEmissao& m) {
             return m.NovaVenda({1, 2, 3, 4, 5}, M("9"), {},
                                {{3, QStringLiteral("CARTAO CREDITO"), M("50")}}, M("5"));
         },
         [](const QByteArray& xml) {
             EXPECT_EQ(Elemento(xml, QStringLiteral("tPag")), QStringLiteral("03"));
             EXPECT_EQ(Elemento(xml, QStringLiteral("vPag")), QStringLiteral("50.00"));
             EXPECT_EQ(Elemento(xml, QStringLiteral("vTroco")), QStringLiteral("5.00"));
         }},
        {"observação da empresa",
         [](teste::MundoEmissao& m) {
             m.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_OBSERVACAO = ' VOLTE SEMPRE ';"));
             return m.NovaVenda({1}, M("10"), {}, {{1, QStringLiteral("DINHEIRO"), M("10")}}, {});
         },
         [](const QByteArray& xml) {
             EXPECT_EQ(Elemento(xml, QStringLiteral("infCpl")), QStringLiteral("|VOLTE SEMPRE"));
             EXPECT_EQ(Elemento(xml, QStringLiteral("xTexto")),
                       QStringLiteral("001 - Atendente: SUPORTE"));
         }},
    };
    teste::MundoEmissao m;
    for (const CasoDocumento& c : casos) {
        SCOPED_TRACE(c.nome);
        const int venda = c.venda(m);
        CodVendaAtual = venda;
        RoteiroModal roteiro;
        ASSERT_TRUE(EmiteNFCe(venda, false));
        c.confere(DocumentoAutorizado(m, venda, "documento.xml"));
    }
}

// XML recovery: the rebuilt document takes the random code and the emission
// type of the missing file's key, and nothing is sent.
TEST(EmissaoNFCe, RecuperacaoDeXML) {
    teste::MundoEmissao m;
    const int venda = m.VendaPadrao();
    const QString chave = QStringLiteral("31250311222333000181650010000000019876543210");
    ArquivoXMLRecuperar = velk::teste::PastaSaidaTeste(QStringLiteral("emitenfce")) + u'/' + chave +
                          QStringLiteral("-nfe.xml");
    RoteiroModal roteiro;
    EXPECT_FALSE(EmiteNFCe(venda, true));
    ArquivoXMLRecuperar.clear();
    const velk::TNFe& nfe = DM->NFCe.NotasFiscais().Items(0).NFe();
    EXPECT_EQ(nfe.Ide.cNF, 87654321);
    EXPECT_EQ(nfe.Ide.tpEmis, velk::teOffLine);
    EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
}

// An error before anything is sent reads no status of the previous sale: a
// 206 answered to one sale does not void the number of the next one.
TEST(EmissaoNFCe, ErroAntesDoEnvioNaoLeOStatusAnterior) {
    teste::MundoEmissao m;
    const int primeira = m.VendaPadrao();
    InternetAtiva = false;
    ASSERT_TRUE(EmiteNFCe(primeira, false));
    InternetAtiva = true;
    Rejeita(m, 206);
    {
        teste::MensagensVistas vistas;
        RoteiroModal roteiro;
        vistas.Responde(roteiro);
        EXPECT_TRUE(EmiteNFCe(primeira, true));
    }
    const int segunda = m.VendaPadrao();
    m.sql(QStringLiteral("UPDATE EMPRESA SET CEP_EMP = 'ABC' WHERE COD_EMP = 1;"));
    teste::MensagensVistas vistas;
    {
        RoteiroModal roteiro;
        vistas.Responde(roteiro);
        vistas.Responde(roteiro, false);
        EXPECT_FALSE(EmiteNFCe(segunda, false));
    }
    ASSERT_EQ(vistas.textos.size(), 2);
    EXPECT_THAT(vistas.textos[0].toStdString(), HasSubstr("CSTAT: 0"));
    const int numero = m.coluna(segunda, QStringLiteral("NFCE_NUM")).toInt();
    EXPECT_EQ(s(m.coluna(segunda, QStringLiteral("NFCE_STATUS"))), "Não enviada");
    EXPECT_EQ(m.coluna(segunda, QStringLiteral("CANCELADA_VEN")).toInt(), 0);
    EXPECT_EQ(m.valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS_INUTILIZADAS WHERE "
                                     "NFCE_NUM_INI <= %1 AND NFCE_NUM_FIN >= %1")
                          .arg(numero))
                  .toInt(),
              0);
}

// What fails after the authority authorised the receipt (storing the answer,
// copying the file) is logged; the sale stays authorised at the authority
// and closes, without the question and without contingency.
TEST(EmissaoNFCe, FalhaDepoisDaAutorizacao) {
    {
        teste::MundoEmissao m;
        m.sql(QStringLiteral(
            "CREATE EXCEPTION E_TESTE_RETORNO 'retorno recusado';"
            "SET TERM ^ ;"
            "CREATE TRIGGER T_TESTE_RETORNO FOR VENDAS BEFORE UPDATE AS BEGIN "
            "IF (NEW.NFCE_STATUS = 'Autorizada') THEN EXCEPTION E_TESTE_RETORNO; END^"
            "SET TERM ; ^"));
        const int venda = m.VendaPadrao();
        RoteiroModal roteiro; // no window may come
        EXPECT_TRUE(EmiteNFCe(venda, false));
        EXPECT_TRUE(ImprimirNFCe);
        // Pending under the authorised key until the resend job or the
        // consultation stores its protocol and XML.
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 100);
        EXPECT_EQ(m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed(),
                  DM->NFCe.NotasFiscais().Items(0).NumID());
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
        QFile log(velk::ArquivoLog());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll())
                        .contains(QStringLiteral("autorizada; falha ao gravar o retorno")));
    }
    {
        teste::MundoEmissao m;
        CopiaXMLClienteAtivo = true;
        // A file where the accountant's folder should be.
        const QString bloqueio = velk::RaizVelk() + QStringLiteral("/contador");
        QFile f(bloqueio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        LocalXMLCliente = bloqueio;
        const int venda = m.VendaPadrao();
        RoteiroModal roteiro;
        EXPECT_TRUE(EmiteNFCe(venda, false));
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Autorizada");
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
        CopiaXMLClienteAtivo = false;
        LocalXMLCliente.clear();
    }
}

// A voided number touches only the sales of the same series.
TEST(EmissaoNFCe, InutilizadaSoNaMesmaSerie) {
    teste::MundoEmissao m;
    const int venda = m.VendaPadrao();
    m.sql(QStringLiteral(
        "INSERT INTO VENDAS (COD_VEN, DATA_VEN, COD_EMP, COD_CAI, COD_CLI, COD_TPV, COD_USU, "
        "COD_VEND, CANCELADA_VEN, TOTAL_VEN, NFCE_NUM, NFCE_SERIE, NFCE_STATUS, NFCE_CANCELADA, "
        "CHAVE_NFCE) VALUES (9000, '2025-03-14', 1, 1, 1, 1, 1, 1, 0, 5, 1, 2, 'Autorizada', 'N', "
        "'31250311222333000181650020000000011000000010');"));
    Rejeita(m, 206);
    RoteiroModal roteiro;
    EXPECT_TRUE(EmiteNFCe(venda, false));
    EXPECT_EQ(m.coluna(9000, QStringLiteral("CANCELADA_VEN")).toInt(), 0);
    EXPECT_EQ(s(m.coluna(9000, QStringLiteral("NFCE_STATUS"))), "Autorizada");
    EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Autorizada");
}

// An expired certificate stops at the authority's door: the message, the stop
// request of a running batch, and the sale stays open.
TEST(EmissaoNFCe, CertificadoVencido) {
    velk::teste::OpcoesCertificado o;
    o.cnpj = QStringLiteral("11222333000181");
    o.razaoSocial = QStringLiteral("MERCADINHO BOA VISTA LTDA");
    // Expired on the day before the sale (the clock of the sale tests).
    o.validoDe = teste::MomentoVenda().addDays(-60);
    o.validoAte = teste::MomentoVenda().addDays(-1);
    teste::MundoEmissao m(&o);
    const int venda = m.VendaPadrao();
    teste::MensagensVistas vistas;
    bool r = true;
    {
        RoteiroModal roteiro;
        vistas.Responde(roteiro);
        r = EmiteNFCe(venda, false);
    }
    EXPECT_FALSE(r);
    EXPECT_TRUE(CancelaComunicacao);
    ASSERT_EQ(vistas.textos.size(), 1);
    EXPECT_THAT(vistas.textos[0].toStdString(),
                HasSubstr("Um certificado válido e necessário para continuar!"));
    EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
}

// With the tax reform switched on, each item carries IBS and CBS on its net
// value and the totals add them up; the authority accepts the document.
TEST(EmissaoNFCe, GruposDaReformaTributaria) {
    teste::MundoEmissao m;
    ReformaTributaria = true;
    m.sql(QStringLiteral("UPDATE PRODUTO SET CST_IBSCBS = '000', CCLASSTRIB = '000001', "
                         "PIBSUF = 0.1, PIBSMUN = 0, PCBS = 0.9, PERC_IS = 0 "
                         "WHERE COD_PRO IN (1, 2, 3);"));
    const int venda = m.VendaPadrao();
    RoteiroModal roteiro;
    const bool r = EmiteNFCe(venda, false);
    ReformaTributaria = false;
    ASSERT_TRUE(r);
    const QByteArray xml = Documento();
    EXPECT_EQ(Elementos(xml, QStringLiteral("cClassTrib")).size(), 3);
    EXPECT_EQ(Elemento(xml, QStringLiteral("vBCIBSCBS")), QStringLiteral("29.00"));
    EXPECT_EQ(Elemento(Elemento(xml, QStringLiteral("IBSCBSTot")).toUtf8(), QStringLiteral("vCBS")),
              QStringLiteral("0.27"));
    EXPECT_EQ(ValidaEsquema(xml, QStringLiteral("reforma.xml"), "procNFe_v4.00.xsd"), QString());
}

namespace {

// A resend with the back office linked: what is changed on either side after
// the sale was kept in contingency, and what the resent document and the
// terminal's rows then hold.
struct CasoRetaguarda {
    const char* nome;
    int cliente;               // the sale's COD_CLI
    const char* sqlTerminal;   // nullptr: none
    const char* sqlRetaguarda; // nullptr: none
    std::function<void(teste::MundoEmissao&, const QByteArray& xml)> confere;
};

QString Dest(const QByteArray& xml, const char* campo) {
    return Elemento(Elemento(xml, QStringLiteral("dest")).toUtf8(), QString::fromLatin1(campo));
}

} // namespace

// The resend brings the sale's registered client and its products up to date
// from the back office before the document is built: a client known here is
// refreshed, one known only there is imported, a product changed there goes
// out with its new fiscal data.
TEST(EmissaoNFCe, ReenvioAtualizaClienteEProdutosDaRetaguarda) {
    const CasoRetaguarda casos[] = {
        {"cliente do terminal atualizado", 2, nullptr,
         "UPDATE CLIENTES SET NOME = 'ANA PAULA RODRIGUES SILVA', ENDERECO = 'RUA DA BAHIA' "
         "WHERE CODIGO = 2;",
         [](teste::MundoEmissao& m, const QByteArray& xml) {
             EXPECT_EQ(Dest(xml, "xLgr"), QStringLiteral("RUA DA BAHIA"));
             EXPECT_EQ(Dest(xml, "CPF"), QStringLiteral("12345678909"));
             EXPECT_EQ(s(m.valor(QStringLiteral("SELECT NOME_CLI FROM CLIENTE WHERE COD_CLI = 2"))),
                       "ANA PAULA RODRIGUES SILVA");
         }},
        {"cliente só da retaguarda importado", 3, "DELETE FROM CLIENTE WHERE COD_CLI = 3;", nullptr,
         [](teste::MundoEmissao& m, const QByteArray& xml) {
             EXPECT_EQ(Dest(xml, "CPF"), QStringLiteral("98765432100"));
             EXPECT_EQ(Dest(xml, "xLgr"), QStringLiteral("AVENIDA AFONSO PENA"));
             EXPECT_EQ(s(m.valor(QStringLiteral(
                           "SELECT NOME_CLI || '|' || CNPJ_CLI FROM CLIENTE WHERE COD_CLI = 3"))),
                       "CARLOS EDUARDO SOUZA|98765432100");
         }},
        {"produto alterado na retaguarda", 1, nullptr,
         "UPDATE PRODUTO SET NBM = '0713.39.99', DATAATUALIZACAO = '2025-03-01 09:00:00' "
         "WHERE CODIGO = 2;",
         [](teste::MundoEmissao& m, const QByteArray& xml) {
             EXPECT_EQ(Elementos(xml, QStringLiteral("NCM")).value(1), QStringLiteral("07133999"));
             EXPECT_EQ(s(m.valor(QStringLiteral("SELECT COD_NCM FROM PRODUTO WHERE COD_PRO = 2"))),
                       "07133999");
             EXPECT_FALSE(xml.contains("<dest>"));
         }},
    };
    for (const CasoRetaguarda& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::MundoEmissao m;
        m.LigaRetaguarda();
        const int venda = m.VendaPadrao();
        InternetAtiva = false;
        {
            RoteiroModal roteiro;
            ASSERT_TRUE(EmiteNFCe(venda, false));
        }
        InternetAtiva = true;
        // Without its kept contingency document (lost), the resend builds the
        // document again from the sale.
        ASSERT_TRUE(QFile::remove(
            velk::MapeiaCaminho(DM->NFCe.NotasFiscais().Items(0).CalcularNomeArquivoCompleto())));
        m.sql(QStringLiteral("UPDATE VENDAS SET COD_CLI = %1 WHERE COD_VEN = %2;")
                  .arg(c.cliente)
                  .arg(venda));
        if (c.sqlTerminal)
            m.sql(QString::fromUtf8(c.sqlTerminal));
        if (c.sqlRetaguarda)
            m.sqlRetaguarda(QString::fromUtf8(c.sqlRetaguarda));
        RoteiroModal roteiro; // no window may come
        ASSERT_TRUE(EmiteNFCe(venda, true));
        c.confere(m, DocumentoAutorizado(m, venda, "reenvio-retaguarda.xml"));
    }
}

// The selective tax and the single-phase taxation of the tax reform: an item
// with PERC_IS carries its IS group and the total ISTot; an item of CST 620
// carries the single-phase group only, and its value stays out of the IBS/CBS
// base. Each document is accepted by the authority.
TEST(EmissaoNFCe, ImpostoSeletivoEMonofasico) {
    const struct {
        const char* nome;
        const char* produtos; // the tax data of products 1 to 3
        std::function<void(const QByteArray& xml)> confere;
    } casos[] = {
        {"imposto seletivo de 5% nos produtos 1 e 2",
         "UPDATE PRODUTO SET CST_IBSCBS = '000', CCLASSTRIB = '000001', PIBSUF = 0.1, "
         "PIBSMUN = 0, PCBS = 0.9, PERC_IS = 0, CST_IS = NULL WHERE COD_PRO IN (1, 2, 3);"
         "UPDATE PRODUTO SET PERC_IS = 5, CST_IS = '000' WHERE COD_PRO IN (1, 2);",
         [](const QByteArray& xml) {
             const QStringList is = Elementos(xml, QStringLiteral("IS"));
             ASSERT_EQ(is.size(), 2);
             for (const QString& g : is) {
                 const QByteArray b = g.toUtf8();
                 EXPECT_EQ(Elemento(b, QStringLiteral("CSTIS")), QStringLiteral("000"));
                 EXPECT_EQ(Elemento(b, QStringLiteral("cClassTribIS")), QStringLiteral("000001"));
                 EXPECT_EQ(Elemento(b, QStringLiteral("vBCIS")), QStringLiteral("10.00"));
                 EXPECT_EQ(Elemento(b, QStringLiteral("pIS")), QStringLiteral("5.00"));
                 EXPECT_EQ(Elemento(b, QStringLiteral("uTrib")), QStringLiteral("UN"));
                 EXPECT_EQ(Elemento(b, QStringLiteral("vIS")), QStringLiteral("0.50"));
             }
             EXPECT_EQ(
                 Elemento(Elemento(xml, QStringLiteral("ISTot")).toUtf8(), QStringLiteral("vIS")),
                 QStringLiteral("1.00"));
             EXPECT_EQ(Elemento(xml, QStringLiteral("vBCIBSCBS")), QStringLiteral("30.00"));
         }},
        {"produto 3 monofásico (CST 620)",
         "UPDATE PRODUTO SET CST_IBSCBS = '000', CCLASSTRIB = '000001', PIBSUF = 0.1, "
         "PIBSMUN = 0, PCBS = 0.9, PERC_IS = 0 WHERE COD_PRO IN (1, 2);"
         "UPDATE PRODUTO SET CST_IBSCBS = '620', CCLASSTRIB = '620001', PIBSUF = 0.1, "
         "PIBSMUN = 0, PCBS = 0.9, PERC_IS = 0 WHERE COD_PRO = 3;",
         [](const QByteArray& xml) {
             const QStringList grupos = Elementos(xml, QStringLiteral("IBSCBS"));
             ASSERT_EQ(grupos.size(), 3);
             const QByteArray mono = grupos[2].toUtf8();
             EXPECT_EQ(Elemento(mono, QStringLiteral("CST")), QStringLiteral("620"));
             EXPECT_TRUE(mono.contains("<gIBSCBSMono>"));
             EXPECT_FALSE(mono.contains("<gIBSCBS>"));
             EXPECT_EQ(Elemento(mono, QStringLiteral("vTotIBSMonoItem")), QStringLiteral("0.00"));
             EXPECT_FALSE(xml.contains("<IS>"));
             EXPECT_FALSE(xml.contains("<ISTot>"));
             // Only the two items of the usual taxation make the base.
             EXPECT_EQ(Elemento(xml, QStringLiteral("vBCIBSCBS")), QStringLiteral("20.00"));
             EXPECT_EQ(Elemento(Elemento(xml, QStringLiteral("IBSCBSTot")).toUtf8(),
                                QStringLiteral("vCBS")),
                       QStringLiteral("0.18"));
             const velk::TNFe& nfe = DM->NFCe.NotasFiscais().Items(0).NFe();
             EXPECT_EQ(nfe.Det.Items(2).Imposto.IBSCBS.gIBSCBSMono.gMonoPadrao.qBCMono, 1.0);
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::MundoEmissao m;
        ReformaTributaria = true;
        m.sql(QString::fromUtf8(c.produtos));
        const int venda =
            m.NovaVenda({1, 2, 3}, M("10"), {}, {{1, QStringLiteral("DINHEIRO"), M("30")}}, {});
        RoteiroModal roteiro;
        const bool r = EmiteNFCe(venda, false);
        ReformaTributaria = false;
        ASSERT_TRUE(r);
        c.confere(DocumentoAutorizado(m, venda, "reforma-is-mono.xml"));
    }
}

// The technical responsible goes into the document only for Espírito Santo,
// with the installation's values; elsewhere the group stays out.
TEST(EmissaoNFCe, ResponsavelTecnicoSoNoES) {
    for (const bool es : {true, false}) {
        SCOPED_TRACE(es ? "ES" : "MG");
        teste::MundoEmissao m;
        QFile ini(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[RespTec]\nCNPJ=44555666000170\nContato=SUPORTE VELK\n"
                  "Email=suporte@example.com\nFone=2733334444\n");
        ini.close();
        if (es) {
            m.sql(QStringLiteral("UPDATE PARAMETROS SET ESTADO_NFE = 'ES';"
                                 "UPDATE EMPRESA SET EST_EMP = 'ES', CODIGO_MUNICIPIO = 3205309, "
                                 "CID_EMP = 'VITORIA' WHERE COD_EMP = 1;"));
            DM->NFCe.Configuracoes().WebServices().SetParams(
                m.sefaz().TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("ES"), false));
        }
        const int venda = m.VendaPadrao();
        RoteiroModal roteiro;
        ASSERT_TRUE(EmiteNFCe(venda, false));
        const QByteArray xml = DocumentoAutorizado(m, venda, "resptec.xml");
        const QByteArray grupo = Elemento(xml, QStringLiteral("infRespTec")).toUtf8();
        if (es) {
            EXPECT_EQ(m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().left(2),
                      QStringLiteral("32"));
            EXPECT_EQ(Elemento(grupo, QStringLiteral("CNPJ")), QStringLiteral("44555666000170"));
            EXPECT_EQ(Elemento(grupo, QStringLiteral("xContato")), QStringLiteral("SUPORTE VELK"));
            EXPECT_EQ(Elemento(grupo, QStringLiteral("email")),
                      QStringLiteral("suporte@example.com"));
            EXPECT_EQ(Elemento(grupo, QStringLiteral("fone")), QStringLiteral("2733334444"));
            // Identifier 1 without a code: no hash goes out.
            EXPECT_FALSE(grupo.contains("hashCSRT"));
            EXPECT_EQ(DM->NFCe.Configuracoes().RespTec().IdCSRT(), 1);
        } else {
            EXPECT_FALSE(xml.contains("<infRespTec>"));
        }
    }
}

// Contingency after a refusal whose document then fails: the window that
// announces the contingency is the moment the certificate goes away or the
// data turn bad. The sale is kept offline with the refusal, the failure shown
// and logged, and nothing unsigned or invalid is printed.
TEST(EmissaoNFCe, ContingenciaQueFalhaAoAssinarNaoImprime) {
    const struct {
        const char* nome;
        std::function<void()> estraga;
        const char* erro; // in the second message
    } casos[] = {
        {"certificado fora do alcance",
         [] { DM->NFCe.Configuracoes().Certificados().SetNumeroSerie(QStringLiteral("ABCDEF")); },
         "Certificado"},
        {"documento inválido no esquema",
         [] { DM->NFCe.NotasFiscais().Items(0).NFe().Emit.xNome = QStringLiteral("X"); }, "xNome"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::MundoEmissao m;
        const int venda = m.VendaPadrao();
        const int numero = Contador(m);
        Rejeita(m, 386);
        QStringList textos;
        {
            RoteiroModal roteiro;
            roteiro.espera(QString(), [&](QDialog& janela) {
                textos << janela.findChild<QLabel*>(QStringLiteral("Men"))->text();
                c.estraga();
                janela.accept();
            });
            roteiro.espera(QString(), [&](QDialog& janela) {
                textos << janela.findChild<QLabel*>(QStringLiteral("Men"))->text();
                janela.accept();
            });
            EXPECT_TRUE(EmiteNFCe(venda, false));
        }
        EXPECT_FALSE(ImprimirNFCe);
        ASSERT_EQ(textos.size(), 2);
        EXPECT_THAT(textos[0].toStdString(), HasSubstr("A NFC-e será emitida em contingência!"));
        EXPECT_THAT(textos[1].toStdString(), HasSubstr(c.erro));
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Rejeitada");
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 386);
        EXPECT_EQ(Contador(m), numero + 1);
        QFile log(velk::ArquivoLog());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll())
                        .contains(QStringLiteral("NFC-e da venda %1 em contingência").arg(venda)));
    }
}

// A time-out after the authority had in fact authorised the receipt: the
// retry of the same call sends the same key, so the authority holds one
// receipt for the number. When the key changed anyway (the month turned
// between the passes) and the authority names the first key as a duplicate,
// the sale takes that key over and closes under its number, without being
// renumbered; the manager's consultation completes it.
TEST(EmissaoNFCe, ChaveDeUmEnvioAnteriorDaMesmaChamada) {
    for (const bool viraOMes : {false, true}) {
        SCOPED_TRACE(viraOMes ? "539 com a chave do primeiro envio" : "mesma chave reenviada");
        teste::MundoEmissao m;
        TentativasReenvio = 1;
        // Room for an instrumented TLS handshake to reach the stand-in, still
        // well before its answer.
        EnvioTimeout = 2500;
        // Authorised, but the answer comes after the terminal gave up.
        m.sefaz().enfileira(ServicoSefaz::Autorizacao,
                            CenarioSefaz::Trava(std::chrono::milliseconds(6000)));
        const int venda = m.VendaPadrao();
        const int numero = Contador(m);
        QString primeira;
        // The first send is the moment to script what follows it.
        DM->NFCe.SetOnStatusChange([&](QObject*) {
            if (!primeira.isEmpty() || DM->NFCe.Status() != velk::stNFeRecepcao)
                return;
            primeira = DM->NFCe.NotasFiscais().Items(0).NFe().infNFe.ID.mid(3);
            EnvioTimeout = 0; // the retry waits for its answer
            if (viraOMes) {
                velk::FixaRelogio(teste::MomentoVenda().addMonths(1));
                Rejeita(m, 539,
                        QStringLiteral("Rejeição: Duplicidade de NF-e, com diferença na Chave "
                                       "de Acesso [chNFe:%1][nProt:131250000000999]")
                            .arg(primeira));
            }
        });
        bool r = false;
        {
            RoteiroModal roteiro; // no window may come
            r = EmiteNFCe(venda, false);
        }
        EXPECT_TRUE(r);
        ASSERT_EQ(primeira.size(), 44);
        const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::Autorizacao);
        ASSERT_EQ(pedidos.size(), 2u);
        EXPECT_EQ(pedidos[0].mensagem.contains(primeira.toUtf8()), true);
        EXPECT_EQ(pedidos[1].mensagem.contains(primeira.toUtf8()), !viraOMes);
        EXPECT_FALSE(m.sefaz().protocolo(primeira).isEmpty());
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("CHAVE_NFCE"))), primeira.toStdString());
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), numero);
        // Taken over without its protocol, the receipt stays pending until
        // the resend job or the consultation fetches protocol and XML.
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), viraOMes ? 1 : 0);
        if (viraOMes) {
            EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 539);
            EXPECT_TRUE(m.coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).isNull());
        }
        // The next sale never gets this number again.
        int proximo = 0, serie = 0;
        DM->NovoNumeroNFCe(proximo, serie, false);
        EXPECT_EQ(proximo, numero + 1);
        EXPECT_EQ(ImprimirNFCe, !viraOMes);
        if (!viraOMes)
            EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Autorizada");
    }
}
