#pragma once
// The world of a whole sale at the checkout: the world (demo terminal,
// the shop's certificate, the fake tax authority; left out when a test does
// not issue), the back office linked as in a closing test, the checkout's
// skin, the change display, and the windows of the sale road registered as
// the program registers them (removed again at the end).
#include "MundoEmissao.h"
#include "MundoFechamento.h"
#include "UTroco.h"

#include <QTemporaryDir>
#include <memory>

class TFrmVendasCaixa;

namespace teste {

class MundoCaixa {
public:
    explicit MundoCaixa(bool comEmissao = true);
    ~MundoCaixa();

    MundoFechamento& fechamento() { return *m_fechamento; }
    velk::teste::SefazFalsa& sefaz() { return m_emissao->sefaz(); }
    MundoEmissao& emissao() { return *m_emissao; }
    void sql(const QString& comandos) { m_fechamento->sql(comandos); }
    QString terminal(const QString& consulta) { return m_fechamento->terminal(consulta); }

    // The checkout shown (Tag 4: closing it returns to the menu), its clock
    // and message timers stopped and its start-up job finished.
    TFrmVendasCaixa& AbreTela();
    TFrmVendasCaixa& tela() { return *m_tela; }
    TfrmTroco& troco() { return m_troco; }

    // Writes down this world for a crash walk's children (see MundoEmissao).
    void EntregaAoFilho() { m_emissao->EntregaAoFilho(); }

private:
    QTemporaryDir m_pasta;
    std::unique_ptr<MundoEmissao> m_emissao;
    std::unique_ptr<MundoFechamento> m_fechamento; // on the terminal when there is one
    TfrmTroco m_troco;
    std::unique_ptr<TFrmVendasCaixa> m_tela;
};

} // namespace teste
