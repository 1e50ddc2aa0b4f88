// Billing a table tab, below the windows: the service charge on the demo
// terminal, the check's lines and their bytes on a private CUPS queue, the
// check marks, the advances registered by the closing and the card change
// record.
#include "CupsPrivado.h"
#include "MundoFechamento.h"
#include "MundoVenda.h"
#include "TelaTeste.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UFechaVendaMesa.h"
#include "UMesasFechamento.h"
#include "UPagamentosEfetuados.h"
#include "UPortas.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QFile>
#include <gtest/gtest.h>

using teste::s;
using velk::Currency;
using velk::teste::RoteiroModal;

namespace {

Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Tab 7 of table 12 with 35.00 of consumption: 2 x 15.00 of rice and one
// 5.00 product whose tax group is a service; product 30 carries the charge.
struct MundoConta {
    teste::MundoVenda m;
    static constexpr int Conta = 7;

    explicit MundoConta(const QString& usa = QStringLiteral("S"),
                        const QString& percentual = QStringLiteral("10")) {
        m.sql(QStringLiteral(
                  "UPDATE PARAMETROS SET REST_USA_COMISSAO = '%1', REST_SERVICO = '30', "
                  "REST_COMISSAO = '%2';"
                  "UPDATE PRODUTO SET ICMS_CF_EST = 9 WHERE COD_PRO = 3;"
                  "INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) VALUES (12, 1, "
                  "'000012');"
                  "INSERT INTO CONTA_CLIENTE (CODIGO, CONTA, COD_EMP, COD_CAI, DATA_ABERTURA, "
                  "HORA_ABERTURA, STATUS) VALUES (7, 12, 1, 1, '2025-03-14', '09:15:00', 0);"
                  "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, QUANT, "
                  "VALOR, COD_EMP, CANCELADO) VALUES (7, 1, 1, 2, 2, 15, 1, 0);"
                  "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, QUANT, "
                  "VALOR, COD_EMP, CANCELADO) VALUES (7, 2, 3, 2, 1, 5, 1, 0);"
                  "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, QUANT, "
                  "VALOR, COD_EMP, CANCELADO) VALUES (7, 3, 2, 2, 1, 40, 1, 1);")
                  .arg(usa, percentual));
    }
    QString servico() {
        return m
            .valor(QStringLiteral("SELECT LIST(ORDEM || ':' || VALOR || ':' || QUANT || ':' "
                                  "|| COD_VEND || ':' || CANCELADO, ' ') FROM "
                                  "ITENS_CONTA_CLIENTE WHERE CODIGO = 7 AND COD_PRO = 30"))
            .toString();
    }
};

} // namespace

// 10 % of the 30.00 that are neither cancelled nor services: 3.00 at item 4;
// a second run re-prices the same row without counting it; Alt+C (forced)
// charges even with the setting off; off without forcing writes nothing.
TEST(GeraComissao, DezPorCentoDoQueNaoEServico) {
    struct Caso {
        const char* usa;
        bool forcar;
        TResultadoComissao resultado;
        const char* linha;
    };
    for (const Caso& c : {Caso{"S", false, TResultadoComissao::Gravada, "4:3.00:1.000:1:0"},
                          Caso{"N", true, TResultadoComissao::Gravada, "4:3.00:1.000:1:0"},
                          Caso{"N", false, TResultadoComissao::SemComissao, ""}}) {
        MundoConta w(QString::fromLatin1(c.usa));
        EXPECT_EQ(GeraComissao(MundoConta::Conta, c.forcar), c.resultado) << c.usa;
        EXPECT_EQ(s(w.servico()), c.linha) << c.usa;
        if (c.resultado != TResultadoComissao::Gravada)
            continue;
        // More consumption: the same row is re-priced (10 % of 40.00).
        w.m.sql(QStringLiteral("UPDATE ITENS_CONTA_CLIENTE SET QUANT = 3 WHERE CODIGO = 7 AND "
                               "ORDEM = 1;"));
        EXPECT_EQ(GeraComissao(MundoConta::Conta, c.forcar), TResultadoComissao::Gravada);
        EXPECT_EQ(s(w.servico()), "4:4.50:1.000:1:0") << c.usa;
    }
}

// A percentage that is no number: the message, and nothing written.
TEST(GeraComissao, ConfiguracaoErrada) {
    MundoConta w(QStringLiteral("S"), QStringLiteral("dez"));
    QString texto;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Restaurantes"), teste::Responde(texto));
        EXPECT_EQ(GeraComissao(MundoConta::Conta, false), TResultadoComissao::SemComissao);
    }
    EXPECT_EQ(s(texto), "Existe um erro nas configurações de comissão");
    EXPECT_EQ(s(w.servico()), "");
}

namespace {

const QString Traco(40, u'-');

QString P(const QString& t) {
    return QStringLiteral("<ignorar_tags>") + t + QStringLiteral("</ignorar_tags>");
}

TDadosConferencia DadosDoCheque() {
    TDadosConferencia d;
    d.Mesa = QStringLiteral("12 ");
    d.DataAbertura = QStringLiteral("14/03/2025");
    d.HoraAbertura = QStringLiteral("09:15:00");
    d.Itens = {
        {1, QStringLiteral("ARROZ BRANCO TIPO 1 5KG"), M("2"), M("15"), M("30"), false, 0, {}},
        {2, QStringLiteral("FEIJAO"), M("1"), M("20"), M("20"), false, 5, QStringLiteral("000005")},
        {3, QStringLiteral("</abre_gaveta>"), M("1"), M("12.5"), M("12.5"), true, 0, {}},
    };
    d.Adiantamentos = {{QStringLiteral("PIX"), M("15")},
                       {QStringLiteral("</abre_gaveta><bmp>"), M("5")}};
    return d;
}

} // namespace

// The whole check of a tab with a transferred item, a cancelled one and two
// advances: 50.00 of consumption, 20.00 advanced, 30,00 still to pay. Text
// from the database is fenced so that its tags print as written.
TEST(Conferencia, LinhasDoCheque) {
    const QStringList esperadas = {
        QStringLiteral("<n><ce>CONFERÊNCIA DE MESA</ce></n>"),
        QStringLiteral("Mesa: 000012"),
        QStringLiteral("Data: 14/03/2025 Hora:09:15:00"),
        Traco,
        QStringLiteral("Item   Descricao    Qtd    Valor   Total"),
        Traco,
        QStringLiteral("001 ") + P(QStringLiteral("ARROZ BRANCO ")) +
            QStringLiteral(" 2,000   15,00    30,00"),
        QStringLiteral("002 ") + P(QStringLiteral("FEIJAO       ")) +
            QStringLiteral(" 1,000   20,00    20,00"),
        QStringLiteral("    Transf. da Mesa: ") + P(QStringLiteral("000005")),
        QStringLiteral("003 ") + P(QStringLiteral("</abre_gaveta")) +
            QStringLiteral(" 1,000   12,50    12,50"),
        QStringLiteral("                     CANCELADO    -12,50"),
        Traco,
        QStringLiteral("             ADIANTAMENTOS             "),
        QStringLiteral("Descrição                      Valor    "),
        Traco,
        P(QStringLiteral("PIX                         ")) + QStringLiteral("    R$ 15,00"),
        P(QStringLiteral("</abre_gaveta><bmp>         ")) + QStringLiteral("     R$ 5,00"),
        Traco,
        QStringLiteral("                        TOTAL:     50,00"),
        QStringLiteral("                  FALTA PAGAR:     30,00"),
        QStringLiteral(" "),
        QStringLiteral("   AGUARDE A EMISSÃO DO CUPOM FISCAL   "),
    };
    const QStringList linhas = LinhasConferencia(DadosDoCheque());
    ASSERT_EQ(linhas.size(), esperadas.size()) << s(linhas.join(u'\n'));
    for (int i = 0; i < linhas.size(); ++i)
        EXPECT_EQ(s(linhas[i]), s(esperadas[i])) << i;
}

// The fence cannot be closed from inside: every closing tag of it (any case,
// also one rebuilt by removing another) leaves the text.
TEST(Conferencia, TextoSemTags) {
    struct Caso {
        const char* texto;
        const char* esperado;
    };
    for (const Caso& c :
         {Caso{"", ""}, Caso{"ARROZ", "<ignorar_tags>ARROZ</ignorar_tags>"},
          Caso{"A</IGNORAR_TAGS></abre_gaveta>", "<ignorar_tags>A</abre_gaveta></ignorar_tags>"},
          Caso{"</ignor</ignorar_tags>ar_tags><bmp>", "<ignorar_tags><bmp></ignorar_tags>"}})
        EXPECT_EQ(s(TextoSemTags(QString::fromUtf8(c.texto))), c.esperado) << c.texto;
}

// The check on the receipt printer's queue: the text as written, a product
// named "</abre_gaveta>" printed as text and no drawer command.
TEST(Conferencia, ImpressaNaFilaDaImpressoraDoCaixa) {
    teste::MundoVenda m;
    velk::teste::CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << s(cups.erro());
    ImpressoraNFCe = QStringLiteral("Térmica Caixa 1");
    ModeloImpressora = 1;
    const QString fila = velk::NomeFilaCups(ImpressoraNFCe);
    QString erro;
    ASSERT_TRUE(cups.criaFila(fila, &erro)) << s(erro);
    ImprimeConferencia(LinhasConferencia(DadosDoCheque()));
    const QList<int> jobs = cups.aguardaJobs(fila, 1);
    ASSERT_EQ(jobs.size(), 1) << s(cups.finalDoLog());
    const QByteArray bytes = cups.bytesDoJob(jobs[0]);
    // The product's name cut to 13 characters, the advance's whole.
    EXPECT_TRUE(bytes.contains("003 </abre_gaveta 1,000")) << bytes.toHex(' ').toStdString();
    EXPECT_TRUE(bytes.contains("</abre_gaveta><bmp>" + QByteArray(14, ' ') + "R$ 5,00"));
    EXPECT_TRUE(bytes.contains("FALTA PAGAR:     30,00"));
    EXPECT_TRUE(bytes.contains("CONFER\xD2"
                               "NCIA DE MESA")); // the printer's code page 850
    EXPECT_FALSE(bytes.contains(QByteArray::fromHex("1B70"))) << bytes.toHex(' ').toStdString();
    EXPECT_FALSE(bytes.contains("ignorar_tags"));
}

// A printer that cannot be reached raises with the reason.
TEST(Conferencia, ImpressoraInexistente) {
    teste::MundoVenda m;
    ImpressoraNFCe = QStringLiteral("/nao/existe/impressora");
    EXPECT_ANY_THROW(ImprimeConferencia({QStringLiteral("X")}));
}

// The check marks: COO 0 (this system has no coupon number), this terminal,
// CER 1; F6 then reads them back.
TEST(Conferencia, MarcaAConta) {
    MundoConta w;
    EXPECT_TRUE(MarcaConferencia(MundoConta::Conta));
    EXPECT_EQ(s(w.m.valor(QStringLiteral("SELECT COO || '|' || COD_CAI || '|' || CER FROM "
                                         "CONTA_CLIENTE WHERE CODIGO = 7"))
                    .toString()),
              "0|1|1");
    const TMarcasConferencia marcas = MarcasConferencia(MundoConta::Conta);
    EXPECT_EQ(marcas.COO, 0);
    EXPECT_EQ(marcas.COD_CAI, 1);
    EXPECT_EQ(marcas.CER, 1);
}

// F6's questions: a tab never checked asks first (No: nothing handed over);
// a checked one (COO and terminal set) goes straight to "Deseja imprimir?".
TEST(Recebimento, PerguntasAntesDaTelaDeVenda) {
    MundoConta w;
    CodContaFaturada = 0;
    QString pergunta;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Atenção"), teste::Responde(pergunta, false));
        EXPECT_FALSE(PreparaRecebimento(MundoConta::Conta, 12));
    }
    EXPECT_EQ(s(pergunta), "Deseja imprimir o cupom sem fazer a conferência?");
    EXPECT_EQ(CodContaFaturada, 0);
    QString imprimir;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Atenção"), teste::Responde(pergunta))
            .espera(QStringLiteral("Tavorin - Fechamento"), teste::Responde(imprimir));
        EXPECT_TRUE(PreparaRecebimento(MundoConta::Conta, 12));
    }
    EXPECT_EQ(s(imprimir), "Deseja imprimir?");
    EXPECT_EQ(CodContaFaturada, MundoConta::Conta);
    EXPECT_EQ(MesaImpressao, 12);
    EXPECT_EQ(COOConferencia, 0);
    w.m.sql(QStringLiteral("UPDATE CONTA_CLIENTE SET COO = 55, COD_CAI = 2, CER = 1 WHERE CODIGO "
                           "= 7;"));
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Tavorin - Fechamento"), teste::Responde(imprimir, false));
        EXPECT_TRUE(PreparaRecebimento(MundoConta::Conta, 12));
    }
    EXPECT_EQ(COOConferencia, 55);
    EXPECT_EQ(CaixaConferencia, 2);
    EXPECT_EQ(CERVenda, 1);
    EXPECT_EQ(MesaImpressao, 0);
    CodContaFaturada = 0;
    CERVenda = 0;
}

// The advances of the tab billed become one "DINHEIRO" payment of their sum,
// once however often the closing window is created for the sale.
TEST(FazPagamentosAdiantamentos, UmaVezPorVenda) {
    MundoConta w;
    w.m.sql(QStringLiteral("INSERT INTO ADIANTAMENTO_CONTA_CLIENTE VALUES (7, 1, 12.5, 'PIX');"
                           "INSERT INTO ADIANTAMENTO_CONTA_CLIENTE VALUES (7, 2, 7.5, 'PADRAO');"));
    CodContaFaturada = MundoConta::Conta;
    AdiantamentosRegistrados = false;
    PagamentosEfetuados.Inicia();
    TotalPagoVenda = {};
    FazPagamentosAdiantamentos();
    FazPagamentosAdiantamentos();
    const auto linhas = PagamentosEfetuados.Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(s(linhas[0].DESCRICAO), "DINHEIRO");
    EXPECT_EQ(linhas[0].VALOR, M("20"));
    EXPECT_EQ(linhas[0].CODFORMA, 1);
    EXPECT_EQ(TotalPagoVenda, M("20"));
    EXPECT_TRUE(AdiantamentosRegistrados);
    CodContaFaturada = 0;
    AdiantamentosRegistrados = false;
}

// The card change with and without the [TEFTROCO] section: CPF is the
// client's document, CNPJ and TIT the section's values (empty without it).
TEST(GravaTrocoCartaoH2, LinhaDoTrocoDoCartao) {
    teste::MundoVenda m;
    m.sql(QStringLiteral("UPDATE CLIENTE SET CNPJ_CLI = '52998224725' WHERE COD_CLI = 2;"));
    CodClienteVenda = 2;
    ConfIni::Grava(ConfIni::TefTrocoCNPJ, QStringLiteral("11.222.333/0001-81"));
    ConfIni::Grava(ConfIni::TefTrocoTITULO, QStringLiteral("TROCO CARTÃO"));
    GravaTrocoCartaoH2(M("10"));
    QFile::remove(ConfIni::Caminho());
    GravaTrocoCartaoH2(M("2.5"));
    const QString linhas =
        m.valor(QStringLiteral("SELECT LIST(COD_EMP || '|' || COD_CAI || '|' || COO || '|' || CCF "
                               "|| '|' || DIA || '|' || VALOR || '|' || COALESCE(CNPJ, '') || '|' "
                               "|| CPF || '|' || COALESCE(TIT, ''), ' / ') FROM TROCO_CARTAO_H2"))
            .toString();
    EXPECT_EQ(s(linhas), "1|1|0|0|2025-03-14|10.00|11.222.333/0001-81|52998224725|TROCO CARTÃO / "
                         "1|1|0|0|2025-03-14|2.50||52998224725|");
    CodClienteVenda = 0;
}
