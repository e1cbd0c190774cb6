#pragma once

// The programs a run of several operators is made of, each a process of its own that the bench starts from its
// own executable with "--role": a cashier who stores single payments through the payment window, a program that
// works the recalculation queue over and over, and one that closes the month from its dialog. Each starts as a
// user starts the program (the data modules, the session's connect and its login), says "ready" on its standard
// output and waits for its start line on its standard input; it prints what it did when it ends.
//
// The lines:  the bench says  "go" (cashier, queue), "close" (closer), "stop" (cashier, queue);
//             a program says "ready" or "failed <why>"; at its end a cashier "result <stored> <refused>", the
//             closer "closed <1|0> <seconds> <month it closed>"; before it, a line "reason <count> <message>" for
//             each error message it was shown (a cashier's: those of the payments refused).
// A program whose standard input ends (the bench is gone) stops as on "stop".
#include <QString>

struct TProgramOptions
{
    QString role; // "cashier", "queue" or "closer"
    QString connections; // the folder of the connection files
    QString settings; // the program's settings file
    int customers = 0; // a cashier pays for customers 1..customers
    unsigned seed = 0; // a cashier's own sequence of customers and sums
};

// Runs the program; the process's exit status.
int RunProgram(const TProgramOptions &options);
