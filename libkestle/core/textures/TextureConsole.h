#pragma once
// Where the image readers and the texture manager print their messages: the application's
// console, unless a console was set for them (a tool or a test that has no application).

class IConsole;

// The console set by SetTextureConsole, else the application's, else null (messages are
// then dropped).
IConsole* GetTextureConsole();
// console stays owned by the caller and must outlive its use; null goes back to the
// application's console.
void SetTextureConsole(IConsole* console);
