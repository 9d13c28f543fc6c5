// An empty translation unit for folders whose sources have not landed yet.
