/*
 * Builds its window in code and lists tabs by status or period, one query for each button pressed.
 * All four buttons lead to Lista, which picks the condition, refills the grid and adds up the
 * totals of the rows it shows. CalcStatus and CalcTempo turn a row's raw values into the status
 * and duration columns and depend only on their arguments. Nothing is listed when the window
 * opens; the first button pressed does that.
 */
#include "UConsMesasAbertas.h"

#include "UBanco.h"
#include "UDM.h"
#include "ULog.h"
#include "URelogio.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>

using velk::Currency;

TFrmConsMesasAbertas::TFrmConsMesasAbertas(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmConsMesasAbertas"));
    setWindowTitle(QStringLiteral("Consulta de Mesas Abertas"));
    auto* g = new QGridLayout(this);
    const auto botao = [this](const QString& texto, const char* nome) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nome));
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter pressed in
        // another field could then start a listing.
        b->setAutoDefault(false);
        return b;
    };
    BtnAbertas = botao(QStringLiteral("&Abertas"), "BtnAbertas");
    BtnFechadas = botao(QStringLiteral("&Fechadas"), "BtnFechadas");
    BtnCanceladas = botao(QStringLiteral("&Canceladas"), "BtnCanceladas");
    BtnTodas = botao(QStringLiteral("&Todas"), "BtnTodas");
    auto* periodo = new QGroupBox(QStringLiteral("Período para Fechadas ou Todas"), this);
    auto* hp = new QHBoxLayout(periodo);
    EdtDataIni = new QDateEdit(periodo);
    EdtDataIni->setObjectName(QStringLiteral("EdtDataIni"));
    EdtDataFin = new QDateEdit(periodo);
    EdtDataFin->setObjectName(QStringLiteral("EdtDataFin"));
    for (QDateEdit* d : {EdtDataIni, EdtDataFin}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    hp->addWidget(EdtDataIni);
    hp->addWidget(new QLabel(QStringLiteral("A"), periodo));
    hp->addWidget(EdtDataFin);
    g->addWidget(BtnAbertas, 0, 0);
    g->addWidget(BtnFechadas, 0, 1);
    g->addWidget(BtnCanceladas, 0, 2);
    g->addWidget(BtnTodas, 0, 3);
    g->addWidget(periodo, 0, 4);
    // Six columns, in the same order as the headings and as the textos array in Lista.
    DBGrid1 = new QTableWidget(0, 6, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("MESA"), QStringLiteral("DATA"),
                                        QStringLiteral("HORA"), QStringLiteral("TEMPO"),
                                        QStringLiteral("TOTAL"), QStringLiteral("STATUS")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->hide();
    g->addWidget(DBGrid1, 1, 0, 1, 5);
    EdtTotal = new QLineEdit(this);
    EdtTotal->setObjectName(QStringLiteral("EdtTotal"));
    EdtTotal->setReadOnly(true);
    EdtTotal->setAlignment(Qt::AlignRight);
    g->addWidget(new QLabel(QStringLiteral("Total"), this), 2, 3, Qt::AlignRight);
    g->addWidget(EdtTotal, 2, 4);
    auto* barra = new QStatusBar(this);
    barra->setSizeGripEnabled(false);
    barra->showMessage(QStringLiteral("ESC p/Sair"));
    g->addWidget(barra, 3, 0, 1, 5);
    resize(760, 480);
    if (DM)
        DM->ScaleForm(this, false);
    connect(BtnAbertas, &QPushButton::clicked, this, [this] { Lista(Filtro::Abertas); });
    connect(BtnFechadas, &QPushButton::clicked, this, [this] { Lista(Filtro::Fechadas); });
    connect(BtnCanceladas, &QPushButton::clicked, this, [this] { Lista(Filtro::Canceladas); });
    connect(BtnTodas, &QPushButton::clicked, this, [this] { Lista(Filtro::Todas); });
}

// Each opening discards the previous listing and sets both dates to today, so the period starts
// out as a single day.
void TFrmConsMesasAbertas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EdtDataIni->setDate(velk::Hoje());
    EdtDataFin->setDate(velk::Hoje());
    DBGrid1->setRowCount(0);
    EdtTotal->clear();
    BtnAbertas->setFocus();
}

// Uses the same codes the filters in Lista compare with; an unknown code gives an empty text
// instead of an error.
QString TFrmConsMesasAbertas::CalcStatus(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("ABERTA");
    case 1:
        return QStringLiteral("FECHADA");
    case 2:
        return QStringLiteral("CANCELADA");
    default:
        return {};
    }
}

// A tab opened at 22:00 and closed at 01:30 the next day lasts 12600 seconds and gives 03:30:00.
// One open for 26 hours gives 02:00:00.
QTime TFrmConsMesasAbertas::CalcTempo(int status, const QDateTime& abertura,
                                      const QDateTime& fechamento, const QDateTime& agora) {
    // An open tab has no closing time yet, so it is measured up to agora.
    const QDateTime fim = status == 0 ? agora : fechamento;
    // Without a valid start or end, such as a closed tab with no closing date, the time shown is
    // 00:00:00.
    if (!abertura.isValid() || !fim.isValid())
        return QTime(0, 0);
    // Shown as a time of day: whole days drop out.
    qint64 s = abertura.secsTo(fim) % 86400;
    // The remainder keeps the sign in C++, so an end before the start is brought back into the
    // day: -600 becomes 85800, or 23:50:00.
    if (s < 0)
        s += 86400;
    return QTime(0, 0).addSecs(static_cast<int>(s));
}

// Clears the grid, runs the query for the filter and appends one row for each tab, summing as it
// goes.
void TFrmConsMesasAbertas::Lista(Filtro f) {
    QString filtro;
    switch (f) {
    case Filtro::Abertas:
        // Open tabs are listed whatever their date; the period fields have no effect here.
        filtro = QStringLiteral("C.STATUS = 0");
        break;
    case Filtro::Fechadas:
        // BETWEEN includes both dates, so the same day in both fields covers that whole day.
        filtro = QStringLiteral("C.DATA_FECHAMENTO BETWEEN :INI AND :FIM AND C.STATUS = 1");
        break;
    case Filtro::Canceladas:
        filtro = QStringLiteral("C.DATA_FECHAMENTO BETWEEN :INI AND :FIM AND C.STATUS = 2");
        break;
    case Filtro::Todas:
        // Goes by the opening date, unlike the two filters above. A tab opened on the 10th and
        // closed on the 11th appears here for the 10th, but among the closed ones for the 11th.
        filtro = QStringLiteral("C.DATA_ABERTURA BETWEEN :INI AND :FIM");
        break;
    }
    DBGrid1->setRowCount(0);
    Currency total;
    try {
        const QSqlDatabase banco = DM->IBServer.Banco();
        TTransacao t(banco);
        QSqlQuery q(banco);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        // The left join keeps a tab whose table is no longer registered; its MESA column is then
        // empty.
        const QString sql =
            QStringLiteral("SELECT C.CONTA, C.DATA_ABERTURA, C.DATA_FECHAMENTO, C.HORA_ABERTURA, "
                           "C.HORA_FECHAMENTO, C.STATUS, C.TOTAL, M.DESCRICAO FROM CONTA_CLIENTE C "
                           "LEFT JOIN MESAS_ADICIONAIS M ON M.COD = C.CONTA AND M.COD_EMP = "
                           "C.COD_EMP WHERE ") +
            filtro + QStringLiteral(" ORDER BY C.CONTA");
        // The open filter has no :INI or :FIM in its text, so the dates are bound only for the
        // other three.
        if (f == Filtro::Abertas)
            q = ExecutaSql(banco, sql);
        else
            q = ExecutaSql(banco, sql, {{"INI", EdtDataIni->date()}, {"FIM", EdtDataFin->date()}});
        // Taken once, so all the open tabs of a listing are measured against the same moment.
        const QDateTime agora = velk::Agora();
        while (q.next()) {
            const int linha = DBGrid1->rowCount();
            DBGrid1->insertRow(linha);
            const int status = q.value(5).toInt();
            const QDate dataAb = q.value(1).toDate();
            const QTime horaAb = q.value(3).toTime();
            // Date and time come from separate columns. Qt takes midnight when the date is valid
            // but the time is not.
            const QDateTime abertura(dataAb, horaAb);
            const QDateTime fechamento(q.value(2).toDate(), q.value(4).toTime());
            const Currency valor = ValorMonetario(q.value(6));
            // Every listed row counts, so under Todas the sum includes cancelled tabs as well.
            total += valor;
            const QString textos[6] = {
                q.value(7).toString().trimmed(),
                dataAb.toString(QStringLiteral("dd/MM/yyyy")),
                horaAb.toString(QStringLiteral("HH:mm:ss")),
                CalcTempo(status, abertura, fechamento, agora).toString(QStringLiteral("HH:mm:ss")),
                valor.ParaTextoBr(2),
                CalcStatus(status)};
            for (int c = 0; c < 6; ++c) {
                auto* item = new QTableWidgetItem(textos[c]);
                // Cancelled tabs are drawn red in all six columns.
                if (status == 2)
                    item->setForeground(Qt::red);
                DBGrid1->setItem(linha, c, item);
            }
        }
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        // The error goes to the log without a message; rows already read stay in the grid, and the
        // total below covers just those.
        GravaLog(QStringLiteral("Erro ao consultar as mesas: ") + QString::fromUtf8(e.what()));
    }
    EdtTotal->setText(total.ParaTextoBr(2));
    if (DBGrid1->rowCount() > 0)
        DBGrid1->setCurrentCell(0, 0);
}
