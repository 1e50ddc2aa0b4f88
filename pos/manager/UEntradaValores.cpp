/*
 * Reckons the cash in one user's drawer for a day and records a withdrawal or an addition against
 * it. Showing the window runs FormShow, which calls ConsultaCaixa; that fills the grid from
 * ResumoCaixa, whose period comes from PeriodoCaixa and whose sums come from DinheiroEmCaixa and
 * ParcelasAbertas. The result stays in FResumo, and its Total is the ceiling BtnOkClick sets on a
 * withdrawal, so the summary has to be loaded before OK can accept one. Typed amounts are read
 * through ValorMonetarioDigitado and held as velk::Currency up to the INSERT.
 */
#include "UEntradaValores.h"

#include "UBanco.h"
#include "UCaixaBase.h"
#include "UDM.h"
#include "UDialog.h"
#include "UECF.h"
#include "ULog.h"
#include "URelogio.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QColor CorDoTipo(const QString& tipo) {
    if (tipo == u"Entradas")
        return QColor(0xAA, 0xFF, 0xAA);
    if (tipo == u"Neutro")
        return QColor(0xF3, 0xF3, 0xF3);
    return QColor(0xFF, 0xBB, 0xBB);
}

// A SUM without GROUP BY gives one row even when nothing matches, holding NULL, so empty periods
// go through ValorMonetario; the zero fallback serves only a query that yields no row.
velk::Currency Soma(const QSqlDatabase& db, const QString& sql, ParametrosSql parametros) {
    QSqlQuery q = ExecutaSql(db, sql, parametros);
    return q.next() ? ValorMonetario(q.value(0)) : velk::Currency();
}

} // namespace

std::optional<velk::Currency> ValorMonetarioDigitado(const QString& texto) {
    // The first branch takes digits with or without groups of three, then an optional comma with
    // up to two decimals; the second takes an amount that starts at the comma. "1.050,00", "1050",
    // "10," and ",5" match. "10.50" fails because the group after the dot needs three digits, and
    // a lone "," fails because the second branch needs a digit. A minus sign is let through, so a
    // caller that wants a positive amount must test for it, as BtnOkClick does.
    static const QRegularExpression dinheiro(
        QStringLiteral("^(-?([0-9]{1,3}(\\.[0-9]{3})+|[0-9]+)(,[0-9]{0,2})?|-?,[0-9]{1,2})$"));
    const QString t = texto.trimmed();
    if (!dinheiro.match(t).hasMatch())
        return std::nullopt;
    return velk::Currency::DeTextoBr(t);
}

namespace {

// Both halves of the user's instalments come from this one query: pagas only picks the NULL test
// on DTPAGTO_CTR, so an instalment counts as paid or as open, never as both. The period is matched
// against the moment of the sale, and the terminal is not filtered.
velk::Currency Parcelas(const QSqlDatabase& db, const QDateTime& Inicio, const QDateTime& Fim,
                        int Usuario, bool pagas) {
    return Soma(db,
                QStringLiteral("SELECT SUM(C.VALOR_CTR) FROM CONTAS_RECEBER C JOIN VENDAS V ON "
                               "V.COD_VEN = C.COD_VENDA WHERE V.COD_USU = :USU AND "
                               "V.DATA_HORA_VEN BETWEEN :INI AND :FIM AND C.DTPAGTO_CTR IS ") +
                    (pagas ? QStringLiteral("NOT NULL") : QStringLiteral("NULL")),
                {{"USU", Usuario}, {"INI", Inicio}, {"FIM", Fim}});
}

} // namespace

velk::Currency ParcelasAbertas(const QSqlDatabase& db, const QDateTime& Inicio,
                               const QDateTime& Fim, int Usuario) {
    return Parcelas(db, Inicio, Fim, Usuario, false);
}

// The five sums must share the same user, the same period and the caller's transaction, or Total
// would mix different states. With Dinheiro 500, Recebidos 100, Troco 30, Suprimentos 50 and
// Sangrias 200, Vendas gives 570 and Total 420.
TDinheiroCaixa DinheiroEmCaixa(const QSqlDatabase& db, const QDateTime& Inicio,
                               const QDateTime& Fim, int Usuario, int Caixa, int Empresa) {
    // The payments of one type of the sales whose money came into this drawer.
    const auto pagamentos = [&](const QString& tipo, const QString& condicao) {
        return Soma(db,
                    QStringLiteral("SELECT SUM(P.VALOR) FROM VENDAS_FORMAS_PAGAMENTO P JOIN VENDAS "
                                   "V ON V.COD_VEN = P.COD_VENDA JOIN FORMAS_PAGAMENTO F ON "
                                   "F.CODIGO = P.COD_FORMA WHERE V.COD_USU = :USU AND V.COD_CAI = "
                                   ":CAI AND V.COD_EMP = :EMP AND V.CANCELADA_VEN = 0 AND "
                                   "V.DATA_HORA_VEN BETWEEN :INI AND :FIM AND F.TIPO = :TIPO") +
                        condicao,
                    {{"USU", Usuario},
                     {"CAI", Caixa},
                     {"EMP", Empresa},
                     {"INI", Inicio},
                     {"FIM", Fim},
                     {"TIPO", tipo}});
    };
    // A table name cannot be bound as a parameter, so it is concatenated; only the two literals
    // below are passed in, and both tables must have the same column names.
    const auto movimento = [&](const QString& tabela) {
        return Soma(
            db,
            QStringLiteral("SELECT SUM(VALOR) FROM ") + tabela +
                QStringLiteral(" WHERE COD_USU = :USU AND COD_CAI = :CAI AND COD_EMP = "
                               ":EMP AND DATA_HORA BETWEEN :INI AND :FIM"),
            {{"USU", Usuario}, {"CAI", Caixa}, {"EMP", Empresa}, {"INI", Inicio}, {"FIM", Fim}});
    };
    TDinheiroCaixa c;
    c.Dinheiro = pagamentos(QStringLiteral("DN"), QString());
    // Instalments are paid at this drawer whichever terminal made the sale.
    c.Recebidos = Parcelas(db, Inicio, Fim, Usuario, true);
    // One sum over every change form, however many there are.
    c.Troco = pagamentos(QStringLiteral("TR"), QStringLiteral(" AND P.VALOR >= 0"));
    c.Suprimentos = movimento(QStringLiteral("SUPRIMENTOS_ECF"));
    c.Sangrias = movimento(QStringLiteral("SANGRIAS_ECF"));
    return c;
}

std::optional<QDateTime> AberturaCaixaAberto(const QSqlDatabase& db, const QDate& Data, int Caixa,
                                             int Empresa) {
    // FIRST 1 with this order takes the most recent opening, and the highest CODIGO when two
    // sessions opened on the same date. A session opened after Data is left out even if it is
    // still open.
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT FIRST 1 DATA_ABRE, HORA_ABRE FROM "
                                            "ABRE_FECHA_CAIXA WHERE COD_CAI = :CAI AND COD_EMP = "
                                            ":EMP AND DATA_FECHA IS NULL AND DATA_ABRE <= :DATA "
                                            "ORDER BY DATA_ABRE DESC, CODIGO DESC"),
                             {{"CAI", Caixa}, {"EMP", Empresa}, {"DATA", Data}});
    if (!q.next())
        return std::nullopt;
    // An opening without a time counts from midnight, so the whole opening day falls in the
    // period.
    const QTime hora = q.value(1).isNull() ? QTime(0, 0, 0) : q.value(1).toTime();
    return QDateTime(q.value(0).toDate(), hora);
}

// A session opened on the 10th at 18:00 and still open on the 11th gives, for the 11th, the 10th
// 18:00:00 to the 11th 23:59:59. Without an open session the start is the 11th 00:00:00.
TPeriodoCaixa PeriodoCaixa(const QSqlDatabase& db, const QDate& Data, int Caixa, int Empresa) {
    const QDateTime fim(Data, QTime(23, 59, 59));
    if (const auto abertura = AberturaCaixaAberto(db, Data, Caixa, Empresa))
        return {*abertura, fim};
    return {QDateTime(Data, QTime(0, 0, 0)), fim};
}

TResumoCaixa ResumoCaixa(const QSqlDatabase& db, const QDate& Data, int Usuario, int Caixa,
                         int Empresa) {
    TResumoCaixa r;
    // db is const and commit() is not; the copy is a second handle on the same connection, so the
    // commit acts on the caller's database too.
    QSqlDatabase banco = db;
    banco.commit();
    TTransacao t(banco);
    const TPeriodoCaixa periodo = PeriodoCaixa(db, Data, Caixa, Empresa);
    const QDateTime& inicio = periodo.Inicio;
    const QDateTime& fim = periodo.Fim;
    const TDinheiroCaixa caixa = DinheiroEmCaixa(db, inicio, fim, Usuario, Caixa, Empresa);
    const velk::Currency abertos = ParcelasAbertas(db, inicio, fim, Usuario);
    QSqlQuery q = ExecutaSql(
        db,
        QStringLiteral("SELECT F.DESCRICAO, F.TIPO, SUM(P.VALOR) FROM VENDAS_FORMAS_PAGAMENTO P "
                       "JOIN VENDAS V ON V.COD_VEN = P.COD_VENDA JOIN FORMAS_PAGAMENTO F ON "
                       "F.CODIGO = P.COD_FORMA WHERE V.COD_USU = :USU AND V.COD_CAI = :CAI AND "
                       "V.COD_EMP = :EMP AND V.CANCELADA_VEN = 0 AND V.DATA_HORA_VEN BETWEEN :INI "
                       "AND :FIM AND F.TIPO <> 'TR' GROUP BY F.DESCRICAO, F.TIPO ORDER BY "
                       "F.DESCRICAO"),
        {{"USU", Usuario}, {"CAI", Caixa}, {"EMP", Empresa}, {"INI", inicio}, {"FIM", fim}});
    const auto adiciona = [&r](const QString& descricao, velk::Currency valor,
                               const QString& tipo) {
        r.Linhas.append({static_cast<int>(r.Linhas.size()) + 1, descricao, valor, tipo});
    };
    while (q.next()) {
        const QString tipo = q.value(1).toString().trimmed();
        velk::Currency valor = ValorMonetario(q.value(2));
        // Example for cash: payments of 500, instalments received of 100 and change of 30 show as
        // 570. For type "PR", payments of 300 with 200 still unpaid show as 100. Other types keep
        // the plain sum.
        if (tipo == u"DN")
            valor = valor + caixa.Recebidos - caixa.Troco;
        else if (tipo == u"PR")
            valor = valor - abertos;
        adiciona(q.value(0).toString().trimmed(), valor,
                 tipo == u"TV" ? QStringLiteral("Neutro") : QStringLiteral("Entradas"));
    }
    adiciona(QStringLiteral("SUPRIMENTOS"), caixa.Suprimentos, QStringLiteral("Entradas"));
    adiciona(QStringLiteral("SANGRIAS"), caixa.Sangrias, QStringLiteral("Saidas"));
    t.Commit();
    // Only cash can be taken out: cards, cheques, credit and vouchers never
    // entered the drawer.
    r.Total = caixa.Total();
    return r;
}

TFrmEntradaValores::TFrmEntradaValores(int Tag, QWidget* parent) : QDialog(parent), FTag(Tag) {
    setObjectName(QStringLiteral("FrmEntradaValores"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // A money field: what is typed is judged as Brazilian money when OK is
    // pressed, and a valid amount is shown as "1.050,00" once typed.
    EdtValor = new QLineEdit(this);
    EdtValor->setObjectName(QStringLiteral("EdtValor"));
    EdtValor->setAlignment(Qt::AlignRight);
    EdtValor->setMaxLength(20);
    Grade = new QTableWidget(0, 2, this);
    Grade->setObjectName(QStringLiteral("DBGrid1"));
    Grade->setHorizontalHeaderLabels({QStringLiteral("DESCRIÇÃO"), QStringLiteral("VALOR")});
    Grade->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grade->verticalHeader()->hide();
    Grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grade->setFocusPolicy(Qt::NoFocus);
    auto* rotuloTotal = new QLabel(QStringLiteral("Total em caixa"), this);
    EdtTotal = new QLineEdit(this);
    EdtTotal->setObjectName(QStringLiteral("EdtTotal"));
    EdtTotal->setReadOnly(true);
    EdtTotal->setAlignment(Qt::AlignRight);
    BtnOk = new QPushButton(QStringLiteral("&OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    // With autoDefault on, QDialog would let Enter in the amount field press a button;
    // keyPressEvent decides instead what Enter does.
    BtnOk->setAutoDefault(false);
    BtnCancelar->setAutoDefault(false);
    auto* status = new QLabel(QStringLiteral("ESC p/ sair"), this);

    auto* tudo = new QVBoxLayout(this);
    tudo->addWidget(Label1);
    tudo->addWidget(EdtValor);
    tudo->addWidget(Grade);
    auto* total = new QHBoxLayout;
    total->addWidget(rotuloTotal);
    total->addWidget(EdtTotal);
    tudo->addLayout(total);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnCancelar);
    tudo->addLayout(botoes);
    tudo->addWidget(status);
    resize(460, 420);

    connect(BtnOk, &QPushButton::clicked, this, &TFrmEntradaValores::BtnOkClick);
    // Rewriting happens only for a valid amount, "1050" becoming "1.050,00"; a bad text stays as
    // typed so it can be corrected. The rewritten text matches the same pattern, so reading it
    // again gives the same amount.
    connect(EdtValor, &QLineEdit::editingFinished, this, [this] {
        if (const std::optional<velk::Currency> v = ValorDigitado())
            EdtValor->setText(v->ParaTextoBr(2));
    });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::close);
    if (DM)
        DM->ScaleForm(this, false);
}

void TFrmEntradaValores::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // running FormShow then would erase the amount being typed.
    if (!event->spontaneous())
        FormShow();
}

void TFrmEntradaValores::keyPressEvent(QKeyEvent* event) {
    // EdtValorKeyDown: Enter moves to OK.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && EdtValor->hasFocus()) {
        BtnOk->setFocus();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter is consumed whatever has the focus, so it never reaches QDialog; an amount typed
        // in the field therefore takes one Enter to reach OK and a second to press it.
        if (BtnOk->hasFocus())
            BtnOk->click();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes
}

void TFrmEntradaValores::FormShow() {
    // Tag 0 is the withdrawal; every other value is treated as an addition, here and in
    // BtnOkClick.
    if (FTag == 0) {
        setWindowTitle(QStringLiteral("Lançar Sangria (-)"));
        Label1->setText(QStringLiteral("Valor da Sangria"));
    } else {
        setWindowTitle(QStringLiteral("Lançar Suprimento (+)"));
        Label1->setText(QStringLiteral("Valor do Suprimento"));
    }
    EdtValor->clear();
    EdtValor->setFocus();
    ConsultaCaixa(velk::Hoje());
}

void TFrmEntradaValores::ConsultaCaixa(const QDate& Data) {
    // Grid and summary are emptied before the read: when ResumoCaixa throws, the assignment never
    // happens, and rows or a ceiling from an earlier call would otherwise remain.
    Grade->setRowCount(0);
    FResumo = {};
    try {
        FResumo = ResumoCaixa(DM->IBDatabase.Banco(), Data, CodUsuario, CodCaixa, CodEmpresa);
    } catch (const std::exception& e) {
        // Nothing of the summary can be trusted: the total stays 0 and every
        // withdrawal is refused.
        GravaLog(QStringLiteral("Erro ao consultar o caixa: ") + Texto(e));
    }
    Grade->setRowCount(static_cast<int>(FResumo.Linhas.size()));
    for (int i = 0; i < FResumo.Linhas.size(); ++i) {
        const TLinhaResumoCaixa& l = FResumo.Linhas[i];
        const QColor cor = CorDoTipo(l.TIPO);
        auto* descricao = new QTableWidgetItem(l.DESCRICAO);
        auto* valor = new QTableWidgetItem(l.VALOR.ParaTextoBr(2));
        valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QTableWidgetItem* item : {descricao, valor}) {
            item->setBackground(cor);
            item->setForeground(Qt::black);
            item->setData(Qt::UserRole, l.TIPO);
        }
        Grade->setItem(i, 0, descricao);
        Grade->setItem(i, 1, valor);
    }
    EdtTotal->setText(FResumo.Total.ParaTextoBr(2));
}

std::optional<velk::Currency> TFrmEntradaValores::ValorDigitado() const {
    return ValorMonetarioDigitado(EdtValor->text());
}

velk::Currency TFrmEntradaValores::Valor() const {
    // Text that is no amount becomes zero, which lets BtnOkClick refuse bad, zero and negative
    // input with one test.
    return ValorDigitado().value_or(velk::Currency());
}

void TFrmEntradaValores::BtnOkClick() {
    // "10.50" is no amount here: read with "." as thousands it would become
    // 1.050,00, and the confirmation does not show the amount.
    const velk::Currency valor = Valor();
    if (valor <= velk::Currency()) {
        ShowMessage(QStringLiteral("Verifique o valor digitado"));
        EdtValor->setFocus();
        return;
    }
    if (!PerguntaSistema(QStringLiteral("Atenção"),
                         QStringLiteral("Confirma o ") + Label1->text() + QStringLiteral(" ?")))
        return;
    if (FTag == 0) {
        // A withdrawal equal to the total passes: with 420,00 in the drawer, 420,00 is accepted
        // and 420,01 refused. Additions have no ceiling.
        if (valor > FResumo.Total) {
            ShowMessage(QStringLiteral("Valor em caixa inferior ao digitado!"));
            EdtValor->setFocus();
            return;
        }
        GravaSangria();
        ConsultaCaixa(velk::Hoje());
    } else {
        Suprimento(valor);
        close();
        ConsultaCaixa(velk::Hoje());
    }
}

void TFrmEntradaValores::GravaSangria() {
    const velk::Currency valor = Valor();
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        db.commit();
        TTransacao t(db);
        // The generator gives CODIGO; Firebird does not take a generator step back on rollback, so
        // a failed insert can leave a gap in the numbers. VALOR goes in as text from ParaTextoXml,
        // not in the Brazilian form shown on screen.
        ExecutaSql(db,
                   QStringLiteral("INSERT INTO SANGRIAS_ECF (CODIGO, DATA_HORA, COO, COD_CAI, "
                                  "COD_EMP, VALOR, COD_USU) VALUES (GEN_ID(GNT_COD_SANGRIAS_ECF, "
                                  "1), :DATAHORA, 0, :CODCAI, :CODEMP, :VALOR, :CODUSU)"),
                   {{"DATAHORA", MomentoECF()},
                    {"CODCAI", CodCaixa},
                    {"CODEMP", CodEmpresa},
                    {"VALOR", valor.ParaTextoXml(2)},
                    {"CODUSU", CodUsuario}});
        // Committed before any message or print, so no transaction waits on the operator and a
        // printer failure cannot undo the withdrawal.
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao gravar Sangria: ") + Texto(e));
        MostraMensagem(QStringLiteral("Erro ao gravar Sangria!"), QStringLiteral("SANGRIA"),
                       QStringLiteral("ERRO"));
        close();
        return;
    }
    MostraMensagem(QStringLiteral("Lançamento processado com sucesso!"), QStringLiteral("SANGRIA"),
                   QStringLiteral("INFO"));
    if (MostraMensagem(QStringLiteral("Deseja Imprimir recibo?"), TituloVELK(),
                       QStringLiteral("SANGRIA"))) {
        try {
            ImprimeReciboCaixa(QStringLiteral("SANGRIA"), QStringLiteral("Data e hora: "), valor);
        } catch (const std::exception& e) {
            // The withdrawal stays stored; the failed print is only logged.
            GravaLog(QStringLiteral("Recibo de sangria não impresso: ") + Texto(e));
        }
    }
    close();
}
