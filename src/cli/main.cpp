#include "cliapp.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    Norvane::CliApp::blockStopSignals();
    QCoreApplication app(argc, argv);
    return Norvane::CliApp::run(QCoreApplication::arguments().mid(1));
}
