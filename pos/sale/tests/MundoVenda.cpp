/*
 * Builds and tears down the fixed starting point of a sale test. The constructor fixes the clock,
 * connects a new TDM to the demo terminal's database and overwrites the sale globals, so nothing
 * an earlier test left in them carries over. The destructor closes the module, then clears the
 * clock.
 */
#include "MundoVenda.h"

#include "UPagamentosEfetuados.h"
#include "URelogio.h"
#include "UVendaAtual.h"

namespace teste {

QDateTime MomentoVenda() {
    return QDateTime(QDate(2025, 3, 14), QTime(10, 20, 30));
}

MundoVenda::MundoVenda() {
    velk::FixaRelogio(MomentoVenda());
    m_dm = std::make_unique<TDM>();
    m_dm->IBDatabase.Server = QStringLiteral("127.0.0.1");
    m_dm->IBDatabase.Database = m_banco.terminal().caminho();
    m_dm->IBDatabase.Connect();
    CodEmpresa = 1;
    CodCaixa = 1;
    CodUsuario = 2;
    TipoEmissor = 1;
    VersaoPrograma = QStringLiteral("1271");
    IPTerminal = QStringLiteral("192.168.0.15");
    NomeTerminal = QStringLiteral("CAIXA-01");
    MultiLoja = false;
    ReformaTributaria = false;
    TruncarValores = false;
    CodVendaAtual = 0;
    TotalVenda = {};
    TotalPagoVenda = {};
    AjusteSubtotal = {};
    DescontoFechamento = {};
    NumeroSerieItem.clear();
    LojaItem.clear();
    PagamentosEfetuados.Inicia();
}

MundoVenda::~MundoVenda() {
    m_dm.reset();
    velk::DefineRelogio({});
}

} // namespace teste
