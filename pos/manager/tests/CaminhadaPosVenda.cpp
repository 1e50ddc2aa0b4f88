#include "CaminhadaPosVenda.h"

#include "Func.h"
#include "TeclasFechamento.h"
#include "UDM.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UGerenciador.h"
#include "UMultiThreadNew.h"
#include "UPartidaVendas.h"
#include "UTarefaInicialCaixa.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <gtest/gtest.h>

namespace teste {

namespace {

// Bar codes of the demo products sold.
const QString kCodigosBarras[] = {QStringLiteral("7891000000014"), QStringLiteral("7891000000038"),
                                  QStringLiteral("7891000000366")};

} // namespace

CaminhadaPosVenda::CaminhadaPosVenda()
    : m_gerenciador(std::make_unique<MundoGerenciador>(m_caixa.emissao())) {
    if (velk::teste::EhFilhoQueda())
        return;
    // The demo's basket becomes a kit of two components, none of them sold
    // on its own in the walk's sale; the back office moves EST1 too. The
    // certificate's expiry is stored as at an installation: every start
    // reads it again.
    m_caixa.sql(QStringLiteral("UPDATE PARAMETROS SET BAIXA_PRODUTO_COMPOSTO_KIT = 'S', "
                               "DATA_VENC_CERTIFICADO = '2035-12-31';"
                               "UPDATE ESTOQUE SET ESTOQUE = 1000 WHERE COD_PRO IN (%1, %2, %3);")
                    .arg(Item1)
                    .arg(Item2)
                    .arg(Kit));
    m_caixa.fechamento().sqlRetaguarda(
        QStringLiteral("UPDATE CONFTELA SET STATUS = 'SIM' WHERE SIGLA = 'NFCE_BAIXAREST_MEDIO';"
                       "DELETE FROM PRODUTO_KIT WHERE CODIGO_VINCULO = %1;"
                       "INSERT INTO PRODUTO_KIT (CODIGO_VINCULO, CODIGO, DESCRICAO, QTDE) VALUES "
                       "(%1, %2, 'OLEO DE SOJA 900ML', 1);"
                       "INSERT INTO PRODUTO_KIT (CODIGO_VINCULO, CODIGO, DESCRICAO, QTDE) VALUES "
                       "(%1, %3, 'FEIJAO CARIOCA TIPO 1 1KG', 2);"
                       "UPDATE PRODUTO SET EST1 = 100, ESTMEDIO = 100 WHERE CODIGO IN "
                       "(%4, %5, %1, %2, %3);")
            .arg(Kit)
            .arg(ComponenteKit1)
            .arg(ComponenteKit2)
            .arg(Item1)
            .arg(Item2));
    m_antes = LeSaldosRetaguarda(m_caixa);
    m_caixa.EntregaAoFilho();
}

CaminhadaPosVenda::~CaminhadaPosVenda() = default;

VendaCaminhada CaminhadaPosVenda::Vende(bool semInternet) {
    VendaCaminhada v;
    // A receipt left pending is announced as the screen opens, as at any
    // start; the cashier goes on selling.
    const int pendentes =
        terminal(QStringLiteral("SELECT COUNT(COD_VEN) FROM VENDAS WHERE OFFLINE = 1 AND "
                                "NFCE_PROTOCOLO IS NULL AND NFCE_CANCELADA = 'N'"))
            .toInt();
    TFrmVendasCaixa* aberta = nullptr;
    {
        velk::teste::RoteiroModal roteiro;
        QString aviso;
        if (pendentes > 0)
            roteiro.espera(QStringLiteral("Notas pendentes"), Responde(aviso, false));
        aberta = &m_caixa.AbreTela();
    }
    TFrmVendasCaixa& tela = *aberta;
    Ativa(tela);
    tela.ui.EdtCodBarra->setFocus();
    {
        // The items go in without a window; one that comes fails the sale.
        velk::teste::RoteiroModal roteiro;
        for (const QString& codigo : kCodigosBarras)
            Digita(codigo);
    }
    {
        velk::teste::RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& j = static_cast<TFrmFechaVenda&>(d);
            DigitaNaForma(j, 1, QStringLiteral("100,00"));
            Tecla(Qt::Key_F5);
        });
        roteiro.espera(QStringLiteral("Troco"), [](QDialog& d) { d.accept(); });
        QString pergunta;
        roteiro.espera(TituloVELK(), Responde(pergunta, false));
        tela.ui.EdtCodBarra->setFocus();
        InternetAtiva = !semInternet;
        Tecla(Qt::Key_F11);
        InternetAtiva = true;
    }
    // Whatever the screen started in the background ends before the checks.
    ListaMultiThread.TerminarTodos();
    v.venda = terminal(QStringLiteral("SELECT MAX(COD_VEN) FROM VENDAS")).toInt();
    const auto coluna = [&](const char* c) {
        return terminal(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2")
                            .arg(QLatin1String(c))
                            .arg(v.venda));
    };
    v.numero = coluna("NFCE_NUM").toInt();
    v.chave = coluna("CHAVE_NFCE");
    if (semInternet) {
        EXPECT_EQ(coluna("OFFLINE").toInt(), 1) << "venda " << v.venda;
        EXPECT_EQ(v.chave.size(), 44) << "venda " << v.venda;
    } else {
        EXPECT_FALSE(coluna("NFCE_PROTOCOLO").isEmpty())
            << "venda " << v.venda << " não autorizada: " << coluna("NFCE_STATUS").toStdString();
    }
    EXPECT_EQ(
        terminal(QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = %1").arg(v.venda))
            .toInt(),
        3);
    return v;
}

void CaminhadaPosVenda::Reinicia() {
    // A cancellation the kill left without its answer is told at the start,
    // once it is settled; a start after any other point shows nothing.
    velk::teste::RoteiroModal roteiro;
    roteiro.aceitaQuandoVier(QString::fromUtf16(TituloCancelamentosAcertados));
    // The walk says whether the authority can be reached.
    VerificaVendasNaPartida({}, [] { return InternetAtiva.load(); });
    ExecutaTarefaInicialCaixa([](const QString&) {});
}

velk::teste::FilhoQueda CaminhadaPosVenda::RodaFilho(const QString& caso, std::int64_t n,
                                                     int limiteMs) {
    return RodaFilhoSemConexoes(caso, n, limiteMs);
}

void CaminhadaPosVenda::Confere(std::int64_t n) {
    ConfereVendasQueda(m_caixa, m_antes, n);
}

void CaminhadaPosVenda::ReiniciaEConfere(std::int64_t n) {
    Reinicia();
    {
        SCOPED_TRACE("primeira partida");
        Confere(n);
    }
    Reinicia();
    {
        SCOPED_TRACE("segunda partida");
        Confere(n);
    }
}

std::unique_ptr<TFrmGerenciador> CaminhadaPosVenda::AbreGerenciador() {
    return m_gerenciador->Abre();
}

} // namespace teste
