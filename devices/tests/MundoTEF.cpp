/*
 * Builds the surroundings of a card-payment test and reads back what happened in them. The
 * constructor settles the folder, publishes the paths of the script and record files in the
 * environment, and then creates the component and its fake owner. A test writes the script before
 * the operation that consumes it and afterwards compares the record and the backup names. The
 * environment belongs to the process, so the world built last decides the paths.
 */
#include "MundoTEF.h"

#include <QDir>
#include <QTextStream>

namespace velk::teste {

RelogioAndando::RelogioAndando(QDateTime inicio) {
    // The clock function outlives this constructor, so it shares ownership of the time. The first
    // reading is already 100 ms after `inicio`, and ten readings make one second.
    auto atual = std::make_shared<QDateTime>(inicio);
    DefineRelogio([atual] {
        *atual = atual->addMSecs(100);
        return *atual;
    });
}

// FTemp deletes its own folder at the end; a folder passed in stays, which lets a second world
// find the backups of the first.
MundoTEF::MundoTEF(const QString& pasta, bool comAguardaResp)
    : FPasta(pasta.isEmpty() ? FTemp.path() : pasta) {
    QDir().mkpath(FPasta);
    qputenv("VELK_CLISITEF_ROTEIRO", QFile::encodeName(FPasta + QStringLiteral("/roteiro.txt")));
    qputenv("VELK_CLISITEF_REGISTRO", QFile::encodeName(FPasta + QStringLiteral("/registro.txt")));
    TEF = std::make_unique<TFisTEFD>();
    TEF->SetPathBackup(Backup());
    TEF->SetEsperaSleep(10);
    TEF->TEFCliSiTef().SetPathDLL(PastaFalsa("completa"));
    TEF->TEFCliSiTef().ArqLOG = FPasta + QStringLiteral("/CliSiTef.log");
    TEF->TEFCliSiTef().DocumentoFiscal = QStringLiteral("4321");
    Dono = std::make_unique<TDonoTEFFalso>(*TEF, comAguardaResp);
}

QString MundoTEF::ArquivoBackup(int n) const {
    // The number is padded to three digits, so 1 gives TEF_CliSiTef_001.tef.
    return Backup() + QStringLiteral("/TEF_CliSiTef_%1.tef").arg(n, 3, 10, QLatin1Char('0'));
}

void MundoTEF::Roteiro(const QStringList& linhas) const {
    QFile f(FPasta + QStringLiteral("/roteiro.txt"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write((linhas.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
}

QStringList MundoTEF::Registro() const {
    QFile f(FPasta + QStringLiteral("/registro.txt"));
    // A record file that does not exist reads as no calls at all.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList MundoTEF::RegistroDe(const QString& funcao) const {
    QStringList r;
    // The name must be followed by the separator or stand alone, so a function whose name merely
    // begins another's does not collect the other's calls.
    for (const QString& l : Registro())
        if (l.startsWith(funcao + QLatin1Char('|')) || l == funcao)
            r << l;
    return r;
}

QStringList MundoTEF::ArquivosBackup() const {
    return QDir(Backup()).entryList({QStringLiteral("*.tef")}, QDir::Files, QDir::Name);
}

// In a `passo` the parts are status, command, field, minimum and maximum length, and text. Status
// 10000 keeps the dialogue going and 0 ends it approved. There are 15 steps, hence 15 Continua
// calls.
QStringList RoteiroCRTAprovado() {
    return {
        QStringLiteral("configura=0"),
        QStringLiteral("inicia=10000"),
        QStringLiteral("passo=10000|1|0|0|0|AGUARDE, PROCESSANDO"),
        QStringLiteral("passo=10000|4|0|0|0|Forma de pagamento"),
        QStringLiteral("passo=10000|21|0|0|0|1:A vista;2:Parcelado pela administradora"),
        QStringLiteral("passo=10000|20|0|0|0|Deseja outra forma?"),
        QStringLiteral("passo=10000|2|0|0|0|INSIRA OU PASSE O CARTAO"),
        QStringLiteral("passo=10000|0|2021|0|0|4111111111111111"),
        QStringLiteral("passo=10000|0|1002|0|0|1228"),
        QStringLiteral("passo=10000|30|513|3|4|Codigo de seguranca"),
        QStringLiteral("passo=10000|0|100|0|0|020300"),
        QStringLiteral("passo=10000|0|121|0|0|VIA CLIENTE\\nCREDITO PARCELADO\\nVALOR 1.234,50"),
        QStringLiteral(
            "passo=10000|0|122|0|0|VIA ESTABELECIMENTO\\nCREDITO PARCELADO\\nVALOR 1.234,50"),
        QStringLiteral("passo=10000|0|134|0|0|123456"),
        QStringLiteral("passo=10000|0|133|0|0|987654"),
        QStringLiteral("passo=10000|13|0|0|0|"),
        QStringLiteral("passo=0|0|0|0|0|"),
    };
}

} // namespace velk::teste
