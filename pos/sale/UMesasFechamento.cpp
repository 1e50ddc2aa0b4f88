/*
 * Bills the tab shown in the table window: writes the service charge as an item of the tab, prints
 * the check, and hands the whole tab or chosen items to the sale screen. The routines behind the
 * keys act on FrmMesas and CodContaAtual and do nothing without a window or a tab. The check and
 * whole-tab billing write the charge first and reload the window, because they then work from the
 * rows it holds. The sale screen receives its data through global variables set before it opens
 * and cleared after it returns. RegistraFechamentoMesas publishes these routines under the names
 * other units call.
 */
#include "UMesasFechamento.h"

#include "UBanco.h"
#include "UDM.h"
#include "UDialog.h"
#include "UECF.h"
#include "UECFBanco.h"
#include "UFechaVenda.h"
#include "UFechaVendaMesa.h"
#include "UFuncoes.h"
#include "ULog.h"
#include "UMesas.h"
#include "UModal.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "UVendeItens.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QSqlQuery>

using velk::Arredondamento;
using velk::Currency;

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Width of a check line as text, the form Centraliza takes it in; it must agree with the 40 dashes
// in LinhasConferencia.
const QString Quarenta = QStringLiteral("40");

// Lets callers give the width as a number, while the fill routine expects it as text.
QString Esq(const QString& texto, int largura, const QString& preenche = QStringLiteral(" ")) {
    return CompletaEsquerda(texto, QString::number(largura), preenche);
}

QString Dir(const QString& texto, int largura) {
    return CompletaDireita(texto, QString::number(largura), QStringLiteral(" "));
}

QString Valor2(Currency v) {
    return v.ParaTextoBr(2, false);
}

// The plain Yes/No box with the question icon.
bool PerguntaSimNao(const QString& titulo, const QString& texto) {
    QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No);
    // Enter on the untouched box answers No, so going on takes a deliberate Yes.
    caixa.setDefaultButton(QMessageBox::No);
    velk::ExecModal(caixa);
    return caixa.clickedButton() == caixa.button(QMessageBox::Yes);
}

} // namespace

// The table windows work on their own connection; where it is not open on
// this thread the main one serves.
QSqlDatabase BancoMesas() {
    return DM->IBServer.Connected() ? DM->IBServer.Banco() : DM->IBDatabase.Banco();
}

// ---- Service charge ---------------------------------------------------------------------

TResultadoComissao GeraComissao(int conta, bool Forcar) {
    // Sums the chargeable items, applies the configured percentage and stores the result in the
    // tab's single charge row, updating it if present and inserting it if not. Running it again
    // after items change therefore replaces the charge instead of adding a second one. Forcar
    // skips the REST_USA_COMISSAO setting but still needs a valid service code and percentage.
    const auto parametro = [](NomeSql coluna) {
        return DM->RetornaStringTabela(coluna, "PARAMETROS", false, CodEmpresa, "COD_EMP")
            .trimmed();
    };
    int servico = 0;
    // Stays empty when the service code is not a number or when reading or converting a setting
    // throws; that is how the check below recognises a bad configuration.
    std::optional<Currency> percentual;
    try {
        if (!Forcar && parametro("REST_USA_COMISSAO") != u"S")
            return TResultadoComissao::SemComissao;
        bool ok = false;
        servico = parametro("REST_SERVICO").toInt(&ok);
        if (ok)
            percentual = Currency::DeTextoBr(parametro("REST_COMISSAO"));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Configurações de comissão: ") + Texto(e));
    }
    if (!percentual) {
        MostraMensagem(QStringLiteral("Existe um erro nas configurações de comissão"),
                       QStringLiteral("Restaurantes"), QStringLiteral("ERRO"));
        // Nothing was written, so the caller is told there is no charge and does not reload the
        // window.
        return TResultadoComissao::SemComissao;
    }
    try {
        QSqlDatabase db = BancoMesas();
        auto t = ecf::NovaTransacao(db);
        // Items that are not cancelled, not the charge itself and not services.
        QSqlQuery q = ExecutaSql(
            db,
            QStringLiteral("SELECT I.QUANT, I.VALOR FROM ITENS_CONTA_CLIENTE I "
                           "JOIN PRODUTO P ON P.COD_PRO = I.COD_PRO "
                           "JOIN GRUPO_ICMS G ON G.COD_GRP = P.ICMS_CF_EST "
                           "WHERE I.CODIGO = :COD AND COALESCE(I.CANCELADO, 0) <> 1 "
                           "AND I.COD_PRO <> :SERVICO AND COALESCE(G.ICMS_SERVICO_GRP, '') <> 'S'"),
            {{"COD", conta}, {"SERVICO", servico}});
        // Each row is multiplied and rounded before it is added, in the same way as CALC_TOTAL in
        // the item list.
        Currency base;
        while (q.next())
            base += ValorMonetario(q.value(0))
                        .Multiplica(ValorMonetario(q.value(1)), Arredondamento::MeioAcima);
        q.finish();
        // Multiplies before dividing so the percentage loses no decimals. Two items at 10,00 and
        // one at 5,00 give a base of 25,00; at 10 percent that is 250,00 / 100 = 2,50.
        const Currency comissao = base.Multiplica(*percentual, Arredondamento::MeioAcima)
                                      .Divide(Currency::DeInteiro(100), Arredondamento::MeioAcima);
        // The update is tried first, and its count of affected rows tells whether the tab already
        // has a charge row.
        QSqlQuery u =
            ExecutaSql(db,
                       QStringLiteral("UPDATE ITENS_CONTA_CLIENTE SET VALOR = :VALOR "
                                      "WHERE CODIGO = :COD AND COD_PRO = :SERVICO"),
                       {{"VALOR", ecf::Decimal(comissao)}, {"COD", conta}, {"SERVICO", servico}});
        if (u.numRowsAffected() <= 0) {
            // The next item number is taken in the write's own transaction.
            QSqlQuery o = ExecutaSql(db,
                                     QStringLiteral("SELECT COALESCE(MAX(ORDEM), 0) + 1 FROM "
                                                    "ITENS_CONTA_CLIENTE WHERE CODIGO = :COD"),
                                     {{"COD", conta}});
            // One above the highest ORDEM of the tab, cancelled rows included, so no number is
            // reused; a tab without items starts at 1.
            const int ordem = o.next() ? o.value(0).toInt() : 1;
            o.finish();
            // The charge is one unit whose price is the whole amount, so quantity times value
            // gives the charge wherever the tab is totalled.
            ExecutaSql(db,
                       QStringLiteral("INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, "
                                      "COD_VEND, QUANT, VALOR, COD_EMP, CANCELADO) VALUES (:COD, "
                                      ":ORDEM, :SERVICO, 1, 1, :VALOR, :CODEMP, 0)"),
                       {{"COD", conta},
                        {"ORDEM", ordem},
                        {"SERVICO", servico},
                        {"VALOR", ecf::Decimal(comissao)},
                        {"CODEMP", CodEmpresa}});
        }
        t->Commit();
        return TResultadoComissao::Gravada;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao Gravar Comissão: ") + Texto(e));
        ShowMessage(QStringLiteral("Erro ao Gravar Comissão"));
        // Differs from SemComissao so that ComissaoMesa still reloads the window and shows what
        // the tab really holds.
        return TResultadoComissao::Erro;
    }
}

// ---- The check --------------------------------------------------------------------------

QString TextoSemTags(const QString& texto) {
    static const QRegularExpression fim(QStringLiteral("</ignorar_tags>"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString limpo = texto;
    // Removing one closing tag may join the pieces of another.
    for (QString antes; antes != limpo;) {
        // Repeats until a pass changes nothing. In "</ignorar_</ignorar_tags>tags>" the first pass
        // removes the inner tag and the remaining pieces form a new one, which the second pass
        // removes.
        antes = limpo;
        limpo.remove(fim);
    }
    // Empty text gets no pair of tags around it.
    if (limpo.isEmpty())
        return limpo;
    return QStringLiteral("<ignorar_tags>") + limpo + QStringLiteral("</ignorar_tags>");
}

// Builds the check as lines of 40 columns without touching the printer or the database. Formatting
// tags come on top of that width, so a column change has to keep the visible characters at 40.
QStringList LinhasConferencia(const TDadosConferencia& d) {
    const QString traco(40, u'-');
    QStringList l;
    l << QStringLiteral("<n><ce>CONFERÊNCIA DE MESA</ce></n>")
      << QStringLiteral("Mesa: ") + Esq(d.Mesa.trimmed(), 6, QStringLiteral("0"))
      << QStringLiteral("Data: ") + d.DataAbertura + QStringLiteral(" Hora:") + d.HoraAbertura
      << traco << QStringLiteral("Item   Descricao    Qtd    Valor   Total") << traco;
    Currency total;
    for (const TItemConferencia& i : d.Itens) {
        // The description is cut before the tags are neutralised, so the
        // columns stay where the printer expects them.
        QString descricao = i.DESC_CUPOM;
        descricao.remove(QRegularExpression(QStringLiteral("</ignorar_tags>"),
                                            QRegularExpression::CaseInsensitiveOption));
        // The visible widths add up to 40: number 3, space 1, description 13, quantity 6, unit
        // value 8 and total 9. The description is padded before it is wrapped, otherwise the tags
        // would count as part of its 13 characters.
        l << Esq(QString::number(i.ORDEM), 3, QStringLiteral("0")) + u' ' +
                 TextoSemTags(Dir(descricao.left(13), 13)) + Esq(i.QUANT.ParaTextoBr(3), 6) +
                 Esq(Valor2(i.VALOR), 8) + Esq(Valor2(i.CALC_TOTAL), 9);
        // A cancelled item keeps its normal line and gets a second one with the negative amount,
        // 30 + 10 columns. The printed column so still adds up to the total, from which the item
        // is left out: 10,00 followed by -10,00.
        if (i.CANCELADO)
            l << Esq(QStringLiteral("CANCELADO"), 30) + Esq(Valor2(-i.CALC_TOTAL), 10);
        else
            total += i.CALC_TOTAL;
        if (i.CONTA_ORIGEM > 0)
            l << QStringLiteral("    Transf. da Mesa: ") + TextoSemTags(i.MESA_ORIGEM);
    }
    l << traco;
    Currency adiantado;
    // The advances block is left out when there are none. Its rows are 28 + 12 columns.
    if (!d.Adiantamentos.empty()) {
        l << Centraliza(QStringLiteral("ADIANTAMENTOS"), Quarenta, QStringLiteral(" "))
          << Dir(QStringLiteral("Descrição                      Valor"), 40) << traco;
        for (const TAdiantamentoConferencia& a : d.Adiantamentos) {
            l << TextoSemTags(Dir(a.DESCRICAO, 28)) +
                     Esq(QStringLiteral("R$ ") + a.VALOR.ParaTextoBr(2), 12);
            adiantado += a.VALOR;
        }
    }
    // With items of 50,00 and advances of 20,00 the last two amounts are 50,00 and 30,00.
    l << traco << Esq(QStringLiteral("TOTAL: "), 31) + Esq(Valor2(total), 9)
      << Esq(QStringLiteral("FALTA PAGAR: "), 31) + Esq(Valor2(total - adiantado), 9)
      << QStringLiteral(" ")
      << Centraliza(QStringLiteral("AGUARDE A EMISSÃO DO CUPOM FISCAL"), Quarenta,
                    QStringLiteral(" "));
    return l;
}

// Reads the rows one by one because the table window keeps just their sum. A failure is logged
// without a message, and the caller gets the rows read up to then.
std::vector<TAdiantamentoConferencia> AdiantamentosDaConta(int conta) {
    std::vector<TAdiantamentoConferencia> r;
    try {
        QSqlDatabase db = BancoMesas();
        auto t = ecf::NovaTransacao(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT DESCRICAO, VALOR FROM "
                                                "ADIANTAMENTO_CONTA_CLIENTE WHERE CODIGO = :COD "
                                                "ORDER BY ORDEM"),
                                 {{"COD", conta}});
        while (q.next())
            r.push_back({q.value(0).toString().trimmed(), ValorMonetario(q.value(1))});
        q.finish();
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Adiantamentos da conferência: ") + Texto(e));
    }
    return r;
}

// Throws when printing fails, leaving the message to the caller. The printer is deactivated on
// both paths.
void ImprimeConferencia(const QStringList& linhas) {
    TFisPosPrinter& p = *DM->PosPrinter;
    try {
        AtivaImpressoraCaixa(p);
        p.Imprimir(linhas.join(u'\n') + QStringLiteral("\n</corte_total>"), true);
        p.Desativar();
    } catch (...) {
        // An error while deactivating is swallowed here so that the rethrow below delivers the
        // original printing error.
        try {
            p.Desativar();
        } catch (const std::exception&) {
        }
        throw;
    }
}

// Stores the receipt counter and this register on the tab, where PreparaRecebimento later finds
// them. With TipoEmissor 2 the counter read is lowered by one, so "000124" is stored as 123; a
// text that is not a number is stored as 0.
bool MarcaConferencia(int conta) {
    bool numero = false;
    int coo = LeCOO().trimmed().toInt(&numero);
    if (!numero)
        coo = 0;
    else if (TipoEmissor == 2)
        --coo;
    try {
        QSqlDatabase db = BancoMesas();
        auto t = ecf::NovaTransacao(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE CONTA_CLIENTE SET COO = :COO, COD_CAI = :CODCAI, CER = "
                                  "1 WHERE CODIGO = :COD"),
                   {{"COO", coo}, {"CODCAI", CodCaixa}, {"COD", conta}});
        t->Commit();
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao atualizar a Mesa com o COO e Num.ECF: ") + Texto(e));
        ShowMessage(QStringLiteral("Erro ao atualizar a Mesa com o COO e Num.ECF"));
        return false;
    }
}

// ---- Billing ----------------------------------------------------------------------------

TMarcasConferencia MarcasConferencia(int conta) {
    // Null columns read as 0, which PreparaRecebimento treats as a tab without a check.
    TMarcasConferencia m;
    try {
        QSqlDatabase db = BancoMesas();
        auto t = ecf::NovaTransacao(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT COO, COD_CAI, CER FROM CONTA_CLIENTE "
                                                "WHERE CODIGO = :COD"),
                                 {{"COD", conta}});
        if (q.next()) {
            m.COO = q.value(0).toInt();
            m.COD_CAI = q.value(1).toInt();
            m.CER = q.value(2).toInt();
        }
        q.finish();
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar o COO e Num.ECF da mesa: ") + Texto(e));
        ShowMessage(QStringLiteral("Erro ao buscar o COO e Num.ECF da mesa"));
    }
    return m;
}

// Fills the global variables the sale screen is opened with. False means the user declined to bill
// without a check; the question comes before the first assignment, so a refusal leaves the globals
// untouched.
bool PreparaRecebimento(int conta, int mesa) {
    const TMarcasConferencia m = MarcasConferencia(conta);
    // Both values must be positive: a COO of 0 stored by MarcaConferencia leads to the question
    // below just as a tab never checked does.
    if (m.COO > 0 && m.COD_CAI > 0) {
        CodContaFaturada = conta;
        COOConferencia = m.COO;
        CaixaConferencia = m.COD_CAI;
        CERVenda = m.CER;
    } else {
        if (!PerguntaSimNao(QStringLiteral("Atenção"),
                            QStringLiteral("Deseja imprimir o cupom sem fazer a conferência?")))
            return false;
        CodContaFaturada = conta;
        COOConferencia = 0;
        CaixaConferencia = 0;
        CERVenda = 0;
    }
    // Holds the table's code when the user wants the print and 0 when not.
    MesaImpressao =
        MostraMensagem(QStringLiteral("Deseja imprimir?"), QStringLiteral("Tavorin - Fechamento"),
                       QStringLiteral("PERGUNTA"))
            ? mesa
            : 0;
    return true;
}

// ---- The keys of the table window -------------------------------------------------------

namespace {

// What the window shows after the charge was written (or its write failed):
// item fields cleared, items, total and advances read again, table field focused.
void AtualizaTelaMesas() {
    // Uses FrmMesas without a test, so callers must have checked it. BuscaItens matters most here:
    // it reloads the rows that the check and the billing read next.
    FrmMesas->LimpaItens();
    FrmMesas->BuscaItens();
    FrmMesas->BuscaAdiantamentos();
    FrmMesas->EdtMesa->setFocus();
}

// Gathers the check from the window's own fields and rows, cancelled ones included, so the paper
// shows what the screen shows. The rows must be current, which is why the charge is written and
// reloaded beforehand.
TDadosConferencia DadosDaTela() {
    TDadosConferencia d;
    d.Mesa = FrmMesas->EdtMesa->text();
    d.DataAbertura = FrmMesas->LData->text();
    d.HoraAbertura = FrmMesas->LHora->text();
    for (const TLinhaItemMesa& l : FrmMesas->QBuscaItens)
        d.Itens.push_back({l.ORDEM, l.DESC_CUPOM, l.QUANT, l.VALOR, l.CALC_TOTAL, l.CANCELADO == 1,
                           l.CONTA_ORIGEM, l.MESA_ORIGEM});
    d.Adiantamentos = AdiantamentosDaConta(CodContaAtual);
    return d;
}

} // namespace

void ComissaoMesa(bool Forcar) {
    if (!FrmMesas || CodContaAtual == 0)
        return;
    // Both a written charge and a failed write reload the window; without a charge the screen is
    // left as it was.
    if (GeraComissao(CodContaAtual, Forcar) != TResultadoComissao::SemComissao)
        AtualizaTelaMesas();
}

void BtnConferenciaClick() {
    if (!FrmMesas || CodContaAtual == 0)
        return;
    // Must come before DadosDaTela, or the printed items and total would miss the charge.
    ComissaoMesa(false);
    const QStringList linhas = LinhasConferencia(DadosDaTela());
    try {
        ImprimeConferencia(linhas);
    } catch (const std::exception& e) {
        // A printing error is logged and shown but does not leave the routine as an exception.
        GravaLog(QStringLiteral("Conferência não impressa: ") + Texto(e));
        MostraMensagem(QStringLiteral("Erro ao imprimir a conferência:\r\r") + Texto(e),
                       TituloVELK(), QStringLiteral("ERRO"));
    }
    MarcaConferencia(CodContaAtual);
}

void BtnRecebimentoClick() {
    if (!FrmMesas || CodContaAtual == 0)
        return;
    // The charge goes in first so that it is among the rows billed.
    ComissaoMesa(false);
    if (FrmMesas->QBuscaItens.isEmpty())
        return;
    if (!PreparaRecebimento(CodContaAtual, FrmMesas->iedtMesa))
        return;
    // The globals set by PreparaRecebimento have to stay in place until this call returns; they
    // are cleared right after it.
    AbreJanela(QStringLiteral("TFrmVendasCaixa"), 1);
    // The hand-over belongs to this billing only: a later sale of the same
    // screen must not take this tab's advances again.
    CodContaFaturada = 0;
    COOConferencia = 0;
    CaixaConferencia = 0;
    CERVenda = 0;
    MesaImpressao = 0;
}

void AbreTelaItens() {
    if (!FrmMesas || CodContaAtual == 0)
        return;
    // The selection window is a local object, and the global pointer below lets the registered
    // "CanceladoNoCupom" routine reach its item list while the sale runs. The pointer is therefore
    // valid just until this routine ends.
    TfrmSelecionaItens janela(FrmMesas);
    frmSelecionaItens = &janela;
    TListaItens& lista = *janela.ListaItens;
    lista.CodigoConta = CodContaAtual;
    for (const TLinhaItemMesa& l : FrmMesas->QBuscaItens) {
        // Cancelled items cannot be billed, so they are not offered.
        if (l.CANCELADO != 0)
            continue;
        TItemConta& item = lista.Novo();
        item.SetOrdem(l.ORDEM);
        item.SetCod_pro(l.COD_PRO);
        item.SetDescricao(l.NOME_PRO);
        item.SetQuant(l.QUANT);
        // The editable quantity starts at the full quantity and the item starts selected, so
        // accepting the window unchanged bills the whole tab.
        item.SetQauntEdit(l.QUANT);
        item.CodIcms = l.ICMS_CF_EST;
        item.Unidade = l.UNIDADE;
        item.Valor = l.VALOR;
        item.CodigoBarras = l.CODIGO_BARRA_PRO;
        item.SetSelecionado(true);
    }
    if (velk::ExecModal(janela) == QDialog::Accepted) {
        // The table text is kept before the sale screen opens so the same table can be entered
        // again afterwards.
        const QString mesa = FrmMesas->EdtMesa->text();
        MesaImpressao =
            MostraMensagem(QStringLiteral("Deseja imprimir?"),
                           QStringLiteral("Tavorin - Fechamento"), QStringLiteral("PERGUNTA"))
                ? FrmMesas->iedtMesa
                : 0;
        AbreJanela(QStringLiteral("TFrmVendasCaixa"), 3);
        MesaImpressao = 0;
        // Tested again because the table window may have gone while the sale screen was open.
        // Entering the table anew resolves its tab, and the item read then shows what is left on
        // it.
        if (FrmMesas) {
            FrmMesas->EdtMesa->setText(mesa);
            FrmMesas->EdtMesaExit();
            FrmMesas->BuscaItens();
        }
    }
    // Cleared before the local window is destroyed, so a later "CanceladoNoCupom" call finds null
    // instead of a dead object.
    frmSelecionaItens = nullptr;
}

// Has to run before the keys of the table window or the closing steps are used, since those reach
// this unit by name or through PassosFechamento.
void RegistraFechamentoMesas() {
    RegistraJanela(QStringLiteral("ConferenciaMesa"), [](int) {
        BtnConferenciaClick();
        return 0;
    });
    RegistraJanela(QStringLiteral("RecebimentoMesa"), [](int) {
        BtnRecebimentoClick();
        return 0;
    });
    RegistraJanela(QStringLiteral("SelecaoItensMesa"), [](int) {
        AbreTelaItens();
        return 0;
    });
    RegistraJanela(QStringLiteral("ComissaoMesa"), [](int Tag) {
        // Tag 1 writes the charge even when the company's setting turns it off; other values
        // respect the setting.
        ComissaoMesa(Tag == 1);
        return 0;
    });
    // The sale that bills picked items cancelled its item n: that item stays on the tab.
    RegistraJanela(QStringLiteral("CanceladoNoCupom"), [](int ordem) {
        // Outside the billing of picked items the pointer is null and the call does nothing; a
        // receipt number that matches no item is ignored too.
        if (frmSelecionaItens)
            if (TItemConta* item = frmSelecionaItens->ListaItens->BuscaItemOrdemCupom(ordem))
                item->CanceladoNoCupom = true;
        return 0;
    });
    // The sale screen billing picked items (Tag 3): selling them at its show,
    // taking them off the tab after the closing.
    RegistraJanela(QStringLiteral("VendeItensSelecaoContaCliente"), [](int) {
        // The sale screen may not exist when the name is called; the call then has no effect.
        if (FrmVendasCaixa)
            FrmVendasCaixa->VendeItensSelecaoContaCliente();
        return 0;
    });
    RegistraJanela(QStringLiteral("AtualizaItensSelecionados"), [](int) {
        if (FrmVendasCaixa)
            FrmVendasCaixa->AtualizaItensSelecionados();
        return 0;
    });
    PassosFechamento.FazPagamentosAdiantamentos = [] { FazPagamentosAdiantamentos(); };
    // TrocoCartao is read when the closing step runs, not at registration, so the step gets the
    // change amount of the current sale.
    PassosFechamento.GravaTrocoCartaoH2 = [] { GravaTrocoCartaoH2(TrocoCartao); };
}
