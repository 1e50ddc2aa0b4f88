/*
 * Shows the change of a sale as pictures of notes and coins. Troco must be set before ShowModal,
 * because showEvent calls FormShow, which has CT break the amount down and fills the two trees
 * from CT->DBtroco. The pictures are painted in code by ImagemNota and ImagemMoeda. Keys pressed
 * in the trees are routed by eventFilter to keyPressEvent, which closes the dialog or, on F10, has
 * AbreMoedas convert Troco into the currencies of the MOEDAS table.
 */
#include "UTroco.h"

#include "UBanco.h"
#include "UDM.h"
#include "ULog.h"
#include "UModal.h"
#include "USincronia.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {

QString Br(velk::Currency v) {
    return v.ParaTextoBr(2, true);
}

// Note colours, one per value, as on the real notes' dominant tone.
QColor CorNota(int valor) {
    switch (valor) {
    case 100:
        return QColor(0x3b, 0x7d, 0xc4);
    case 50:
        return QColor(0xd9, 0x8c, 0x2b);
    case 20:
        return QColor(0xe0, 0xc2, 0x3a);
    case 10:
        return QColor(0xc4, 0x4b, 0x3b);
    case 5:
        return QColor(0x8a, 0x5a, 0xb5);
    case 2:
        return QColor(0x4a, 0x8f, 0xa8);
    // A value without a colour of its own, such as 1 or 200, is still drawn, in green.
    default:
        return QColor(0x7f, 0xb0, 0x6a);
    }
}

} // namespace

QPixmap TfrmTroco::ImagemNota(int valor) {
    QPixmap p(150, 62);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor cor = CorNota(valor);
    g.setBrush(cor.lighter(150));
    g.setPen(QPen(cor.darker(140), 2));
    // Inset by one pixel on each side: the pen is 2 wide and centred on the edge, so the outline
    // just fits the 150 x 62 pixmap.
    g.drawRoundedRect(QRectF(1, 1, 148, 60), 6, 6);
    g.setBrush(cor);
    g.setPen(Qt::NoPen);
    g.drawEllipse(QRectF(96, 8, 46, 46));
    g.setPen(cor.darker(180));
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(24);
    g.setFont(f);
    g.drawText(QRectF(8, 6, 90, 50), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("R$ %1").arg(valor));
    return p;
}

QPixmap TfrmTroco::ImagemMoeda(int centavos) {
    QPixmap p(58, 58);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Two tones only: 25 and 50 centavos come out golden, 5 and 10 copper.
    const QColor cor = centavos >= 25 ? QColor(0xd4, 0xb1, 0x4a) : QColor(0xb8, 0x8a, 0x5c);
    g.setBrush(cor);
    g.setPen(QPen(cor.darker(150), 3));
    g.drawEllipse(QRectF(2, 2, 54, 54));
    g.setPen(cor.darker(220));
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(18);
    g.setFont(f);
    g.drawText(QRectF(2, 2, 54, 54), Qt::AlignCenter, QString::number(centavos));
    return p;
}

TfrmTroco::TfrmTroco(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(610, 511);
    CT = new TCalculaTroco(this);
    CT->MostraTela = false;
    for (QTreeWidget* t : {ui.Notas, ui.Moedas}) {
        t->installEventFilter(this);
        connect(t, &QTreeWidget::itemDoubleClicked, t, [t] { t->collapseAll(); });
        // Rows are meant to stay closed: whatever expands an item, by mouse or keyboard, is undone
        // at once.
        connect(t, &QTreeWidget::itemExpanded, t, [t] { t->collapseAll(); });
    }
}

int TfrmTroco::ShowModal() {
    return velk::ExecModal(*this);
}

// The content is rebuilt at every show, so a reused dialog follows the current Troco.
void TfrmTroco::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmTroco::FormShow() {
    if (DM) {
        const QColor cor = DM->BuscaCor(DM->Fundotroco, ui.Panel1->x(), ui.Panel1->y());
        // When no valid colour comes back, the panel and both trees keep the style they already
        // have.
        if (cor.isValid()) {
            const QString fundo = QStringLiteral("background: %1;").arg(cor.name());
            ui.Panel1->setStyleSheet(fundo);
            ui.Notas->setStyleSheet(fundo);
            ui.Moedas->setStyleSheet(fundo);
        }
        const QImage img = DM->CarregaImagem(DM->Fundotroco);
        if (!img.isNull())
            ui.Image1->setPixmap(QPixmap::fromImage(img));
    }
    // The dialog is reused, so without this the rows of the previous sale would stay above the new
    // ones.
    ui.Notas->clear();
    ui.Moedas->clear();
    ui.Mostra->setText(QStringLiteral("R$ ") + Br(Troco));
    CT->CalcularTroco(Troco);
    for (const TLinhaTroco& l : CT->DBtroco) {
        // Any TIPO other than "N" goes to the coins. VALOR follows the type: reais for a note,
        // centavos for a coin. A row N with VALOR 50 and QUANT 2 becomes "X 2" beside the R$ 50
        // picture.
        const bool nota = l.TIPO == u"N";
        auto* item = new QTreeWidgetItem(nota ? ui.Notas : ui.Moedas);
        item->setText(0, QStringLiteral("X ") + QString::number(l.QUANT));
        item->setIcon(0, nota ? ImagemNota(l.VALOR) : ImagemMoeda(l.VALOR));
        // The empty child makes the item expandable; the handlers set in the constructor collapse
        // it again, so the blank row does not stay open.
        new QTreeWidgetItem(item);
    }
}

void TfrmTroco::AbreMoedas() {
    if (!DM)
        return;
    // A failure while reading or converting is only logged, and the dialog stays open; rows
    // updated before it keep their new text.
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        // Ends a transaction still open on this connection before TTransacao takes over, so
        // changes pending there are committed by pressing F10.
        db.commit();
        TTransacao t(db);
        const auto moedas =
            LinhasSql(db, QStringLiteral("SELECT DESCRICAO, FATOR, COTACAO FROM MOEDAS"));
        for (const QSqlRecord& m : moedas) {
            const QString descricao = m.value(0).toString();
            const QString fator = m.value(1).toString().trimmed();
            const velk::Currency cotacao = ValorMonetario(m.value(2));
            velk::Currency valor;
            // With Troco 50.00, a "D" currency at rate 5.00 shows 10.00, and an "M" currency at
            // rate 0.20 also shows 10.00. A "D" row with a zero rate falls through to the last
            // branch and is skipped, which avoids the division by zero.
            if (fator == u"D" && !cotacao.EhZero())
                valor = Troco.Divide(cotacao, velk::Arredondamento::MeioAcima);
            else if (fator == u"M")
                valor = Troco.Multiplica(cotacao, velk::Arredondamento::MeioAcima);
            else
                continue;
            const QString nome = descricao.trimmed();
            const QString texto = valor.ParaTextoBr(2, false);
            // The object name, built from the trimmed DESCRICAO, is the key of a row. A second F10
            // therefore finds the label and changes its text instead of adding a row; changing the
            // name pattern here means changing it below as well.
            if (auto* rotulo =
                    ui.pnlMoedas->findChild<QLabel*>(QStringLiteral("lblValorMoeda") + nome)) {
                rotulo->setText(texto);
                continue;
            }
            auto* painel = new QFrame(ui.pnlMoedas);
            painel->setObjectName(QStringLiteral("pnlMoeda") + nome);
            painel->setFrameShape(QFrame::NoFrame);
            auto* linha = new QHBoxLayout(painel);
            linha->setContentsMargins(0, 0, 10, 0);
            auto* desc = new QLabel(descricao, painel);
            desc->setObjectName(QStringLiteral("lblDescMoeda") + nome);
            auto* val = new QLabel(texto, painel);
            val->setObjectName(QStringLiteral("lblValorMoeda") + nome);
            val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            for (QLabel* l : {desc, val}) {
                QFont f = l->font();
                f.setPointSize(14);
                f.setBold(true);
                l->setFont(f);
            }
            linha->addWidget(desc);
            linha->addStretch();
            linha->addWidget(val);
            // Relies on pnlMoedas having a vertical box layout whose last item is the spacer.
            // Inserting at count() - 1 places each new row after the earlier ones and before that
            // spacer.
            auto* layout = static_cast<QVBoxLayout*>(ui.pnlMoedas->layout());
            // Rows go to the top, above the spacer.
            layout->insertWidget(layout->count() - 1, painel);
            painel->show();
        }
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Moedas do troco: ") + QString::fromUtf8(e.what()));
    }
}

// The trees would otherwise receive these keys first. Returning true keeps them from handling the
// key a second time.
bool TfrmTroco::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(evento);
        switch (tecla->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F10:
            keyPressEvent(tecla);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

// Escape closes with accept() just as Enter does, where a plain QDialog would reject.
void TfrmTroco::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        accept();
        return;
    case Qt::Key_F10:
        event->accept();
        AbreMoedas();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
