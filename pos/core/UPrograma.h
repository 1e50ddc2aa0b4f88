#pragma once
// Start of the point of sale VELK NFCe: the application object, the guard
// against a second instance, the three long-lived objects in their fixed
// order and the message loop.
#include <QApplication>
#include <QStringList>

// The application object: an exception that reaches Qt's event dispatch is
// written to the log without a message box.
class TAplicacaoVELK : public QApplication {
public:
    TAplicacaoVELK(int& argc, char** argv);
    bool notify(QObject* receptor, QEvent* evento) override;
};

// Takes the machine-wide lock of that name ("VELK NFCe" for the point of
// sale) for the life of the process. False when another running process holds
// it. The lock goes with the process, however it ends.
bool TravaInstanciaUnica(const QString& nome = QStringLiteral("VELK NFCe"));

// Runs the program; `argumentos` as the command line gives them (program
// first). Gives the exit code.
int ExecutaVELK(const QStringList& argumentos);

// On a termination request: the database connections of the calling (main)
// thread close, so the server rolls back what was open there at once; what
// was committed (an open sale) stays as it is.
void EncerraConexoes();
