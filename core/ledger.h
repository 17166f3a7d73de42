// The income phase and the ledger screen on page 1.
#pragma once

void DrawLedgerScreen();
void IncomePhase();
